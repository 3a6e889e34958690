; The Windows installer of VORN: the zip's files, for every user of the computer (Program Files,
; with administrator rights) or for the user alone (the user's own Programs folder, no
; administrator rights); a Start menu entry; the game records and BAN files opened by VORN; an
; uninstaller that removes what was installed and nothing else. The settings and the clipboard
; file live in %APPDATA%\VORN for an installed copy (the uninstaller beside vorn.exe says it is
; one) and stay there.
;
; scripts/build-windows-installer builds it from the zip, with these defines:
;   VERSION   the version (2.0.0)
;   ICON      data/vorn.ico
;   FILES     the list of SetOutPath and File lines of the unpacked zip
;   UNFILES   the list of Delete and RMDir lines that undo FILES
;   OUTFILE   the installer to write
;
; Command line: /S silent; /CurrentUser or /AllUsers the mode (without them: all users when the
; account is an administrator, else the user alone); /D=FOLDER the folder. The uninstaller takes
; /S and the mode as well (the uninstall entry names the mode it was installed in).

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VORN"

Name "VORN"
OutFile "${OUTFILE}"
BrandingText "VORN ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR VORN
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME InstallLocation
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME InstallMode
!define MULTIUSER_INIT_TEXT_ADMINREQUIRED "$(^Name) のセットアップには管理者の権限が必要です。"
!define MULTIUSER_INIT_TEXT_POWERREQUIRED "$(^Name) のセットアップには Power Users 以上の権限が必要です。"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "このアカウントには、このコンピューターのすべてのユーザーに $(^Name) をインストールする権限がありません。/AllUsers を付けずに実行すると、自分にだけインストールします。"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vorn.exe"
!define MUI_FINISHPAGE_RUN_TEXT "VORN を起動する"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_JAPANESE} ProductName "VORN"
VIAddVersionKey /LANG=${LANG_JAPANESE} CompanyName "VORN"
VIAddVersionKey /LANG=${LANG_JAPANESE} FileDescription "VORN ${VERSION} のセットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} LegalCopyright "Copyright (c) 2026 VORN developers"

; A kind of file VORN opens: its class (the description, the icon, the open command).
!macro FileClass PROGID DESCRIPTION
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "${DESCRIPTION}"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\vorn.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\vorn.exe" "%1"'
!macroend
; An extension: VORN among the programs that open it, and its default when no other program
; has taken it.
!macro Associate EXTENSION PROGID
  WriteRegStr SHCTX "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
  ReadRegStr $0 HKCR "${EXTENSION}" ""
  ${If} $0 == ""
    WriteRegStr SHCTX "Software\Classes\${EXTENSION}" "" "${PROGID}"
  ${EndIf}
  WriteRegStr SHCTX "Software\Classes\Applications\vorn.exe\SupportedTypes" "${EXTENSION}" ""
!macroend
; Undoes Associate: the extension's keys go when nothing else is left in them.
!macro Unassociate EXTENSION PROGID
  DeleteRegValue SHCTX "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXTENSION}\OpenWithProgids"
  ReadRegStr $0 SHCTX "Software\Classes\${EXTENSION}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\${EXTENSION}" ""
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXTENSION}"
!macroend
!macro Extensions DO
  !insertmacro ${DO} .kif VORN.kif
  !insertmacro ${DO} .kifu VORN.kif
  !insertmacro ${DO} .ki2 VORN.ki2
  !insertmacro ${DO} .csa VORN.csa
  !insertmacro ${DO} .jkf VORN.jkf
  !insertmacro ${DO} .ban VORN.ban
!macroend
!define SHCNE_ASSOCCHANGED 0x08000000

Var GivenFolder

; The folders above $INSTDIR that are not there yet (the user's Programs folder, say): the
; install makes them, and the uninstall entry keeps their names, nearest first, to remove them
; again when they are left empty.
Function RememberNewFolders
  StrCpy $0 "$INSTDIR"
  StrCpy $2 0
  ${Do}
    ${GetParent} "$0" $1
    ${If} $1 == ""
    ${OrIf} $1 == $0
      ${Break}
    ${EndIf}
    ${If} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "CreatedFolder$2" "$1"
    StrCpy $0 $1
  ${Loop}
FunctionEnd

; The same for the keys above ours that are not there yet (a user's first uninstall entry, the
; user's first class of Applications): their names are kept to remove them again when empty.
!macro RememberNewKey KEY
  ClearErrors
  EnumRegKey $0 SHCTX "${KEY}" 0
  ${If} ${Errors}
    StrCpy $4 "$4${KEY}|"
  ${EndIf}
!macroend
Function RememberNewKeys
  StrCpy $4 ""
  !insertmacro RememberNewKey "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  !insertmacro RememberNewKey "Software\Classes\Applications"
  ${If} $4 != ""
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "CreatedKeys" "$4"
  ${EndIf}
FunctionEnd

; Removes the keys CreatedKeys names ("KEY|KEY|"), each when nothing is left in it; $0: the names.
Function un.RemoveNewKeys
  ${Do}
    StrCpy $1 0
    ${Do}
      StrCpy $2 $0 1 $1
      ${If} $2 == "|"
      ${OrIf} $2 == ""
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
    ${If} $1 = 0
      ${Break}
    ${EndIf}
    StrCpy $2 $0 $1
    DeleteRegKey /ifempty SHCTX "$2"
    IntOp $1 $1 + 1
    StrCpy $0 $0 "" $1
  ${Loop}
FunctionEnd

Function un.RemoveNewFolders
  StrCpy $2 1
  ${Do}
    ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "CreatedFolder$2"
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    RMDir "$1"
    IntOp $2 $2 + 1
  ${Loop}
FunctionEnd

Function .onInit
  ; /D=FOLDER sets $INSTDIR before this, and the mode's default would replace it.
  StrCpy $GivenFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $GivenFolder != ""
    StrCpy $INSTDIR $GivenFolder
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section
  ; An install over an earlier one keeps the names that one kept.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    Call RememberNewKeys
    Call RememberNewFolders
  ${EndIf}
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\VORN.lnk" "$INSTDIR\vorn.exe" "" "$INSTDIR\vorn.exe" 0 SW_SHOWNORMAL "" \
    "将棋の局面を点図にして、点字プリンタで印刷します"

  !insertmacro FileClass VORN.kif "将棋の棋譜（KIF 形式）"
  !insertmacro FileClass VORN.ki2 "将棋の棋譜（KI2 形式）"
  !insertmacro FileClass VORN.csa "将棋の棋譜（CSA 形式）"
  !insertmacro FileClass VORN.jkf "将棋の棋譜（JKF 形式）"
  !insertmacro FileClass VORN.ban "VORN の局面ファイル（BAN）"
  WriteRegStr SHCTX "Software\Classes\Applications\vorn.exe" "FriendlyAppName" "VORN"
  WriteRegStr SHCTX "Software\Classes\Applications\vorn.exe\shell\open\command" "" '"$INSTDIR\vorn.exe" "%1"'
  !insertmacro Extensions Associate
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "VORN"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "VORN developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vorn.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section Uninstall
  ; The files and folders installed, each by name: the user's own files in the folder, and
  ; the folder with them, stay.
  !include "${UNFILES}"
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  Call un.RemoveNewFolders
  Delete "$SMPROGRAMS\VORN.lnk"

  !insertmacro Extensions Unassociate
  DeleteRegKey SHCTX "Software\Classes\VORN.kif"
  DeleteRegKey SHCTX "Software\Classes\VORN.ki2"
  DeleteRegKey SHCTX "Software\Classes\VORN.csa"
  DeleteRegKey SHCTX "Software\Classes\VORN.jkf"
  DeleteRegKey SHCTX "Software\Classes\VORN.ban"
  DeleteRegKey SHCTX "Software\Classes\Applications\vorn.exe"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "CreatedKeys"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Call un.RemoveNewKeys
SectionEnd
