; The French installer of Pavix for Windows, made by scripts/package-windows.sh
; with Debian's makensis:
;   makensis -DVERSION=1.5.1 -DPROGRAM=<folder of pavix.exe> -DICON=<pavix.ico>
;            -DREMOVE=<uninstall list> -DOUTFILE=<Pavix-1.5.1-setup.exe> pavix.nsi
; It installs for the current user only (no administrator rights), under the
; user's own programs folder, with a Start-menu shortcut that starts Pavix in
; the user's Documents folder, where "Pavix.dat" then lives, and one to the
; user guide ("Guide de Pavix", a text file in the program folder), and
; registers the uninstaller with Windows. /S installs (and uninstalls) silently.
; The uninstaller removes exactly the files it installed, never card files.

Unicode true
; A 64-bit installer: the program is 64-bit, and a 64-bit Wine runs it alone.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define NAME "Pavix"
!define PUBLISHER "Ostrevan"
; The user guide's Start-menu entry, and its file in the program folder.
!define GUIDE "Guide de ${NAME}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1036 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${NAME}, le fichier de fiches"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\pavix.exe"
!define MUI_FINISHPAGE_RUN_FUNCTION StartFromDocuments

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; "Lancer Pavix" on the last page: in the Documents folder, as the shortcut.
Function StartFromDocuments
    SetOutPath "$DOCUMENTS"
    Exec '"$INSTDIR\pavix.exe"'
FunctionEnd

Section "Pavix"
    SetOutPath "$INSTDIR"
    File /r "${PROGRAM}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The shortcut's working folder is the output path when it is made.
    SetOutPath "$DOCUMENTS"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\pavix.exe" "" "$INSTDIR\pavix.exe" 0 \
        SW_SHOWNORMAL "" "Fichier de fiches"
    SetOutPath "$INSTDIR"
    ; The user guide, in French, beside it: a text file Notepad opens.
    CreateShortcut "$SMPROGRAMS\${GUIDE}.lnk" "$INSTDIR\${GUIDE}.txt" "" "" 0 \
        SW_SHOWNORMAL "" "Guide de l'utilisateur de ${NAME}"

    ; Applications et fonctionnalités
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pavix.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$SMPROGRAMS\${GUIDE}.lnk"
    ; The installed files one by one, then their folders if empty: whatever
    ; else the user keeps there stays.
    !include "${REMOVE}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
