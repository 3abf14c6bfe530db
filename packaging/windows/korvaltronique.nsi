; The Windows installer: one program holding both DLLs. It installs the 64-bit DLL for 64-bit hosts
; and the 32-bit DLL for 32-bit hosts, each into a folder shown on a page of its own, and registers an
; uninstaller in the system's list of installed programs.
; Each folder defaults to HKLM\SOFTWARE\VST\VSTPluginsPath, read in the registry view of hosts of its
; bitness, or else to Program Files\VSTPlugins (Program Files (x86)\VSTPlugins for the 32-bit DLL).
; Silent: setup.exe /S [/VST32=folder] [/D=folder]. /D= names the 64-bit folder on 64-bit Windows
; (the folder of the only DLL on 32-bit Windows) and must come last; /VST32= names the 32-bit folder.
; makensis -DVERSION=1.2.3 -DDLL32=... -DDLL64=... -DREADME=... -DLICENSE=... -DOUTFILE=... this file

Unicode true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh

!define PRODUCT "Korvaltronique"
!define PUBLISHER "the Korvaltronique developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvaltronique"
!define PLUGIN_FILE "korvaltronique.dll"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT licence"

Var PluginFolder32
Var ProgramFolder

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "Folder for the 64-bit plug-in"
!define MUI_PAGE_HEADER_SUBTEXT "64-bit hosts load the 64-bit plug-in."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the 64-bit plug-in, for 64-bit hosts, into this folder. Choose a folder your hosts search for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Folder for 64-bit VST 2 plug-ins"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless64
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "Folder for the 32-bit plug-in"
!define MUI_PAGE_HEADER_SUBTEXT "32-bit hosts load the 32-bit plug-in."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts the 32-bit plug-in, for 32-bit hosts, into this folder. Choose a folder your 32-bit hosts search for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Folder for 32-bit VST 2 plug-ins"
!define MUI_DIRECTORYPAGE_VARIABLE $PluginFolder32
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless32
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A DLL installed before into another folder goes, so that hosts do not find two.
!macro RemoveEarlierCopy VALUE FOLDER
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${VALUE}"
  ${If} $0 != ""
  ${AndIf} $0 != "${FOLDER}"
    Delete "$0\${PLUGIN_FILE}"
  ${EndIf}
!macroend

Section "64-bit plug-in (for 64-bit hosts)" Section64
  !insertmacro RemoveEarlierCopy "PluginFolder64" "$INSTDIR"
  SetOutPath "$INSTDIR"
  File "/oname=${PLUGIN_FILE}" "${DLL64}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PluginFolder64" "$INSTDIR"
SectionEnd

Section "32-bit plug-in (for 32-bit hosts)" Section32
  !insertmacro RemoveEarlierCopy "PluginFolder32" "$PluginFolder32"
  SetOutPath "$PluginFolder32"
  File "/oname=${PLUGIN_FILE}" "${DLL32}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PluginFolder32" "$PluginFolder32"
SectionEnd

; The read-me, the licence and the uninstaller, in a program folder of their own, and the entry in
; the list of installed programs.
Section "-Uninstaller"
  SetOutPath "$ProgramFolder"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$ProgramFolder\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION} (VST 2 instrument)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$ProgramFolder"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$ProgramFolder\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$ProgramFolder\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$ProgramFolder" "/S=0K" $0 $1 $2
  IntOp $0 $0 + 2200
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${Section64} "The plug-in for 64-bit hosts."
  !insertmacro MUI_DESCRIPTION_TEXT ${Section32} "The plug-in for 32-bit hosts."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; VSTPluginsPath as hosts of the bitness of the current registry view read it, or FALLBACK.
!macro PluginFolderDefault OUT FALLBACK
  ClearErrors
  ReadRegStr ${OUT} HKLM "SOFTWARE\VST" "VSTPluginsPath"
  ${If} ${Errors}
  ${OrIf} ${OUT} == ""
    StrCpy ${OUT} "${FALLBACK}"
  ${EndIf}
!macroend

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} "$R0" "/VST32=" $R1
  ${If} ${Errors}
    StrCpy $R1 ""
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 32
    !insertmacro PluginFolderDefault $PluginFolder32 "$PROGRAMFILES32\VSTPlugins"
    SetRegView 64
    ${If} $INSTDIR == ""
      !insertmacro PluginFolderDefault $INSTDIR "$PROGRAMFILES64\VSTPlugins"
    ${EndIf}
    StrCpy $ProgramFolder "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    ; No 64-bit host can run here: the 32-bit DLL only, into the folder /D= names if given.
    !insertmacro UnselectSection ${Section64}
    !insertmacro SetSectionFlag ${Section64} ${SF_RO}
    ${If} $INSTDIR == ""
      !insertmacro PluginFolderDefault $PluginFolder32 "$PROGRAMFILES\VSTPlugins"
    ${Else}
      StrCpy $PluginFolder32 $INSTDIR
    ${EndIf}
    StrCpy $ProgramFolder "$PROGRAMFILES\${PRODUCT}"
  ${EndIf}
  ${If} $R1 != ""
    StrCpy $PluginFolder32 $R1
  ${EndIf}
FunctionEnd

Function SkipUnless64
  ${IfNot} ${SectionIsSelected} ${Section64}
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnless32
  ${IfNot} ${SectionIsSelected} ${Section32}
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; Removes the DLLs from the folders they went to, then the program folder and the registry entry.
; The plug-in folders stay: other plug-ins and hosts' settings may name them.
Section "Uninstall"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PluginFolder64"
  ${If} $0 != ""
    Delete "$0\${PLUGIN_FILE}"
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PluginFolder32"
  ${If} $0 != ""
    Delete "$0\${PLUGIN_FILE}"
  ${EndIf}
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
