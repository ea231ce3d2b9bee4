# The Windows programs: a window program without a console, an icon and
# version information in each file, and the files the zip and the installer
# carry. scripts/windows/build.sh adds the DLLs and Qt plugins beside them.
set_target_properties(configtool PROPERTIES WIN32_EXECUTABLE ON)

# The program icon, drawn from the same picture as the Linux one.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MAGICK_CONVERT convert REQUIRED)
set(CONFIGTOOL_ICO ${PROJECT_BINARY_DIR}/configtool.ico)
set(_icon_pngs)
set(_icon_commands)
foreach(size 16 24 32 48 64 256)
  list(APPEND _icon_pngs ${PROJECT_BINARY_DIR}/icon-${size}.png)
  list(APPEND _icon_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${PROJECT_SOURCE_DIR}/resources/configtool.svg
       -o ${PROJECT_BINARY_DIR}/icon-${size}.png)
endforeach()
add_custom_command(OUTPUT ${CONFIGTOOL_ICO}
  ${_icon_commands}
  COMMAND ${MAGICK_CONVERT} ${_icon_pngs} ${CONFIGTOOL_ICO}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/configtool.svg
  VERBATIM)
# The programs are targets of another folder: they wait for the icon
# through a target of this one.
add_custom_target(configtool_icon DEPENDS ${CONFIGTOOL_ICO})

foreach(target configtool configtool-cli)
  set(CONFIGTOOL_RC_NAME ${target})
  if(target STREQUAL "configtool")
    set(CONFIGTOOL_RC_DESCRIPTION "configtool - configure vehicle telematics terminals")
  else()
    set(CONFIGTOOL_RC_DESCRIPTION "configtool-cli - read, write and compare terminal settings from scripts")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/program.rc.in ${PROJECT_BINARY_DIR}/${target}.rc @ONLY)
  set_source_files_properties(${PROJECT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS ${CONFIGTOOL_ICO})
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}.rc)
  add_dependencies(${target} configtool_icon)
endforeach()

install(FILES LICENSE docs/user-guide.md docs/production.md docs/recording.md docs/configuration.schema.json
        DESTINATION doc)
install(DIRECTORY docs/guide DESTINATION doc)
# Every settings key with its default and meaning, for the person who edits
# %APPDATA%\configtool\configtool.ini.
install(FILES resources/defaults.ini DESTINATION doc/examples RENAME configtool.ini)
