; The Windows setup program: installs Lumora for the current user, no administrator needed.
;
; Command line, as the update client writes it:
;   /P        passive: progress only, no questions, closes by itself
;   /S        silent: nothing shown (NSIS's own switch)
;   /R        start Lumora when done
;   /UPDATE   installing over a running version, which is about to exit
;   /ARGS     everything after it is Lumora's own command line, passed on as it stands
;
; makensis -DPROGRAM=<lumora.exe> -DLOADER=<WebView2Loader.dll> -DICON=<icon.ico>
;          -DVERSION=<x.y.z> -DOUTFILE=<setup.exe> [-DSIGN=<command, %1 the file>] lumora.nsi

Unicode true
!ifdef SIGN
  ; Signed with the build's code-signing certificate: the uninstaller as it is written into
  ; the setup, then the setup itself.
  !uninstfinalize '${SIGN}'
  !finalize '${SIGN}'
!endif
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Lumora"
!define IDENTIFIER "lumora.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

Page instfiles
UninstPage instfiles

Var Options      ; the setup's own switches: the command line before /ARGS
Var ProgramArgs  ; Lumora's arguments: the command line after /ARGS

; Splits the command line at the first " /ARGS" that stands as a word of its own.
Function SplitCommandLine
  ${GetParameters} $0
  StrCpy $Options $0
  StrCpy $ProgramArgs ""
  StrLen $1 $0
  StrCpy $2 0
  ${Do}
    ${If} $2 > $1
      ${Break}
    ${EndIf}
    StrCpy $3 $0 5 $2
    ${If} $3 == "/ARGS"
      ; A word of its own: at the start or after a space, and followed by a space or the end.
      IntOp $4 $2 - 1
      StrCpy $5 ""
      ${If} $2 > 0
        StrCpy $5 $0 1 $4
      ${EndIf}
      IntOp $6 $2 + 5
      StrCpy $7 $0 1 $6
      ${If} $2 == 0
      ${OrIf} $5 == " "
        ${If} $7 == ""
        ${OrIf} $7 == " "
          StrCpy $Options $0 $2
          IntOp $6 $6 + 1
          StrCpy $ProgramArgs $0 "" $6
          ${Break}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
FunctionEnd

; True when the setup's own switches hold `switch` (e.g. "/R").
!macro HasSwitch switch result
  ClearErrors
  ${GetOptions} " $Options" " ${switch}" $R9
  ${If} ${Errors}
    StrCpy ${result} 0
  ${Else}
    StrCpy ${result} 1
  ${EndIf}
!macroend

Function .onInit
  Call SplitCommandLine
  !insertmacro HasSwitch "/P" $R0
  ${If} $R0 == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Section "Lumora" SecMain
  SetShellVarContext current
  SetOutPath "$INSTDIR"

  ; An update starts while the old version is still ending: wait (up to 15 s) until its
  ; executable can be replaced.
  ${If} ${FileExists} "$INSTDIR\lumora.exe"
    StrCpy $0 0
    ${Do}
      ClearErrors
      FileOpen $1 "$INSTDIR\lumora.exe" a
      ${IfNot} ${Errors}
        FileClose $1
        ${Break}
      ${EndIf}
      IntOp $0 $0 + 1
      ${If} $0 >= 60
        ${Break}
      ${EndIf}
      Sleep 250
    ${Loop}
  ${EndIf}

  File "/oname=lumora.exe" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\lumora.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumora.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  !insertmacro HasSwitch "/R" $R0
  ${If} $R0 == 1
    ; The arguments arrive already quoted by the Windows rules: passed on unchanged.
    Exec '"$INSTDIR\lumora.exe" $ProgramArgs'
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\lumora.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The member's data folder (%LOCALAPPDATA%\lumora.desktop) stays: it is theirs.
SectionEnd
