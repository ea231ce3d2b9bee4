@echo off
rem A command prompt in which configtool-cli is typed as it is.
set "PATH=%~dp0;%PATH%"
cd /d "%USERPROFILE%"
echo configtool-cli is ready: "configtool-cli --help" lists its commands.
