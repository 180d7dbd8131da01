; The installer of 지시 따르기: per user, with no administrator prompt, into
; %LOCALAPPDATA%\Programs\지시 따르기, with a Start-menu shortcut and an optional desktop one, and
; the Start-menu entry "지시 따르기 기록" that opens the records for carers and staff. Its finish
; page says where the records are kept.
; makensis -INPUTCHARSET UTF8 -DVERSION=0.1.0 -DDIST=<dist dir> -DICON=<.ico> -DOUTFILE=<setup.exe>
;          installer.nsi

Unicode true
; The 64-bit stub: the game is 64-bit, and the 32-bit stub would need 32-bit Windows support.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define TITLE "지시 따르기"
!define EXE "dalvo_41.exe"
!define RECORDS_TITLE "지시 따르기 기록"
!define RECORDS_EXE "dalvo_41_records.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\dalvo_41"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${TITLE}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText " "

!include MUI2.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
; Where the game keeps its session logs (beside itself, or in the roaming application data when it
; cannot write there), which those who look after a player will be asked for.
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "게임 기록은 이 폴더에 남습니다:$\r$\n$INSTDIR\session_logs$\r$\n그 폴더에 쓸 수 없을 때는 여기에 남습니다:$\r$\n%APPDATA%\dalvo\dalvo_41\session_logs$\r$\n$\r$\n시작 메뉴의 $\"${RECORDS_TITLE}$\"으로 기록을 열어 볼 수 있습니다."
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${TITLE}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${TITLE} 설치"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "LegalCopyright" "© 2026 the ${TITLE} developers"

Section "${TITLE}" SectionGame
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${DIST}/${EXE}"
    File "${DIST}/${RECORDS_EXE}"
    File "${DIST}/RESEARCH_BASIS.md"
    File "${DIST}/RECORDS_FOR_CARERS.md"
    SetOutPath "$INSTDIR\assets\fonts"
    File "${DIST}/assets/fonts/*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\${EXE}"
    CreateShortcut "$SMPROGRAMS\${RECORDS_TITLE}.lnk" "$INSTDIR\${RECORDS_EXE}" "" \
        "$INSTDIR\${EXE}" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "바탕 화면 바로 가기" SectionDesktop
    CreateShortcut "$DESKTOP\${TITLE}.lnk" "$INSTDIR\${EXE}"
SectionEnd

; The session logs are the player's own record: they stay, and with them the folder that holds
; them.
Section "Uninstall"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\${RECORDS_EXE}"
    Delete "$INSTDIR\RESEARCH_BASIS.md"
    Delete "$INSTDIR\RECORDS_FOR_CARERS.md"
    RMDir /r "$INSTDIR\assets"
    Delete "$SMPROGRAMS\${TITLE}.lnk"
    Delete "$SMPROGRAMS\${RECORDS_TITLE}.lnk"
    Delete "$DESKTOP\${TITLE}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
