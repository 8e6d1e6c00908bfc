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

; The system's language of the three the program speaks; English where it is none of them.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\PortugueseBR.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Portuguese.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Spanish.nlf"

!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
LangString RuntimeMissing ${LANG_ENGLISH} "Lumora needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\n$\nInstall it (free, from Microsoft) before you start Lumora.$\n$\nOpen Microsoft's download page now?"
LangString RuntimeMissing ${LANG_PORTUGUESEBR} "O Lumora precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.$\n$\nInstale-o (gratuito, da Microsoft) antes de abrir o Lumora.$\n$\nAbrir agora a página de download da Microsoft?"
LangString RuntimeMissing ${LANG_PORTUGUESE} "O Lumora precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.$\n$\nInstale-o (gratuito, da Microsoft) antes de abrir o Lumora.$\n$\nAbrir agora a página de download da Microsoft?"
LangString RuntimeMissing ${LANG_SPANISH} "Lumora necesita Microsoft Edge WebView2 Runtime, que no está instalado en este equipo.$\n$\nInstálelo (gratuito, de Microsoft) antes de abrir Lumora.$\n$\n¿Abrir ahora la página de descarga de Microsoft?"
LangString ProgramRunning ${LANG_ENGLISH} "Lumora is running. Close it, then choose Retry."
LangString ProgramRunning ${LANG_PORTUGUESEBR} "O Lumora está aberto. Feche-o e escolha Repetir."
LangString ProgramRunning ${LANG_PORTUGUESE} "O Lumora está aberto. Feche-o e escolha Repetir."
LangString ProgramRunning ${LANG_SPANISH} "Lumora está abierto. Ciérrelo y elija Reintentar."
LangString CannotReplace ${LANG_ENGLISH} "Lumora could not be replaced: $INSTDIR\lumora.exe is in use."
LangString CannotReplace ${LANG_PORTUGUESEBR} "Não foi possível substituir o Lumora: $INSTDIR\lumora.exe está em uso."
LangString CannotReplace ${LANG_PORTUGUESE} "Não foi possível substituir o Lumora: $INSTDIR\lumora.exe está em uso."
LangString CannotReplace ${LANG_SPANISH} "No se pudo reemplazar Lumora: $INSTDIR\lumora.exe está en uso."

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

; The WebView2 Runtime as Microsoft documents its detection: the "pv" value of its client key,
; per machine (the 32-bit registry view of a 64-bit Windows) or per user, set and not 0.0.0.0.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!macro RuntimeVersion root key result
  ClearErrors
  ReadRegStr ${result} ${root} "${key}" "pv"
  ${If} ${Errors}
  ${OrIf} ${result} == "0.0.0.0"
    StrCpy ${result} ""
  ${EndIf}
!macroend

Function CheckWebView2Runtime
  !insertmacro RuntimeVersion HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" $0
  ${If} $0 == ""
    !insertmacro RuntimeVersion HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" $0
  ${EndIf}
  ${If} $0 == ""
    !insertmacro RuntimeVersion HKCU "Software\${WEBVIEW2_CLIENT}" $0
  ${EndIf}
  ; Asked only of a member who sees the setup; an update ran on a machine that had it.
  ${If} $0 == ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RuntimeMissing)" /SD IDNO IDNO +2
    ExecShell "open" "${WEBVIEW2_PAGE}"
  ${EndIf}
FunctionEnd

; $0 = 1 when $INSTDIR\lumora.exe can be replaced: tried every 250 ms for up to $1 tries.
Function WaitUntilReplaceable
  StrCpy $0 1
  ${IfNot} ${FileExists} "$INSTDIR\lumora.exe"
    Return
  ${EndIf}
  StrCpy $2 0
  ${Do}
    ClearErrors
    FileOpen $3 "$INSTDIR\lumora.exe" a
    ${IfNot} ${Errors}
      FileClose $3
      Return
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 >= $1
      ${Break}
    ${EndIf}
    Sleep 250
  ${Loop}
  StrCpy $0 0
FunctionEnd

Function un.WaitUntilReplaceable
  StrCpy $2 0
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\lumora.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $3 "$INSTDIR\lumora.exe" a
    ${IfNot} ${Errors}
      FileClose $3
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 >= $1
      ${Break}
    ${EndIf}
    Sleep 250
  ${Loop}
FunctionEnd

; Ends this user's running Lumora (the system refuses to end another user's).
!macro EndRunningProgram
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM lumora.exe'
  Pop $9
!macroend

Function .onInit
  Call SplitCommandLine
  !insertmacro HasSwitch "/P" $R0
  ${If} $R0 == 1
    SetAutoClose true
  ${EndIf}
  !insertmacro HasSwitch "/UPDATE" $R1
  ${If} $R0 == 0
  ${AndIf} $R1 == 0
    Call CheckWebView2Runtime
  ${EndIf}
FunctionEnd

Section "Lumora" SecMain
  SetShellVarContext current
  SetOutPath "$INSTDIR"

  ; An update starts while the old version is still ending: it is given 15 s to go, then
  ; ended. A member who runs the setup by hand while Lumora is open is asked to close it
  ; (silent: it is ended). Never the "Error opening file for writing" question.
  !insertmacro HasSwitch "/UPDATE" $R0
  StrCpy $1 60
  Call WaitUntilReplaceable
  ${Do}
    ${If} $0 == 1
      ${Break}
    ${EndIf}
    ${If} $R0 == 1
    ${OrIf} ${Silent}
      !insertmacro EndRunningProgram
      StrCpy $1 40
      Call WaitUntilReplaceable
      ${If} $0 == 0
        MessageBox MB_OK|MB_ICONSTOP "$(CannotReplace)" /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" IDRETRY +2
      Quit
      StrCpy $1 4
      Call WaitUntilReplaceable
    ${EndIf}
  ${Loop}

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
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0  ; in KiB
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
  ; A running Lumora would keep its files: it is ended first, and its executable waited for.
  !insertmacro EndRunningProgram
  StrCpy $1 40
  Call un.WaitUntilReplaceable
  Delete "$INSTDIR\lumora.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The member's data folder (%LOCALAPPDATA%\lumora.desktop) stays: it is theirs.
SectionEnd
