; The configtool installer: for all users of the PC, under Program Files,
; with Start-menu entries for the window and for a command prompt that has
; configtool-cli on its PATH, and an uninstaller. Built by
; scripts/windows/build.sh, which defines VERSION, STAGE (the files to
; install), OUTFILE, ICON, LICENCE and UNINSTALL_FILES.
; A 64-bit installer for a 64-bit program: it runs where the program runs,
; and it sees the 64-bit Program Files and registry as they are.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\configtool"
!define MENU_FOLDER "$SMPROGRAMS\configtool"

Name "configtool ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\configtool"
InstallDirRegKey HKLM "Software\configtool" "InstallDir"
RequestExecutionLevel admin
BrandingText "configtool ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "configtool"
VIAddVersionKey "FileDescription" "configtool ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\configtool.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start configtool"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "configtool needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "configtool"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\configtool.lnk" "$INSTDIR\configtool.exe" "" "$INSTDIR\configtool.exe" 0 \
    SW_SHOWNORMAL "" "Configure vehicle telematics terminals"
  CreateShortcut "${MENU_FOLDER}\configtool command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "$INSTDIR\configtool-prompt.cmd"' "$INSTDIR\configtool-cli.exe" 0 SW_SHOWNORMAL "" \
    "A command prompt with configtool-cli"
  CreateShortcut "${MENU_FOLDER}\configtool user guide.lnk" "$INSTDIR\doc\user-guide.md"
  CreateShortcut "${MENU_FOLDER}\Uninstall configtool.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\configtool" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "configtool"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "configtool maintainers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\configtool.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what the installer put there: the folder may hold the user's own
  ; files, and it may not be the one the installer proposed.
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\configtool.lnk"
  Delete "${MENU_FOLDER}\configtool command prompt.lnk"
  Delete "${MENU_FOLDER}\configtool user guide.lnk"
  Delete "${MENU_FOLDER}\Uninstall configtool.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\configtool"
SectionEnd
