# Where the instrument and its renderer go on Linux, below the install prefix (/usr/local by default,
# /usr in the Debian package): the VST 2 module in lib/vst and the LV2 bundle in lib/lv2, the folders
# hosts search by default, whatever the system's library folder is called; the renderer in bin, its
# manual page, and the read-me, licence and changelog in share/doc/korvaltronique.
# `cmake --install` writes these; tools/install-tree adds uninstalling and the per-user folders.
if(WIN32)
  return()
endif()

install(TARGETS korvaltronique LIBRARY DESTINATION lib/vst)

# The LV2 bundle, when the build makes one: the whole bundle folder, installed as korvaltronique.lv2.
# The folder is the one KORVAL_LV2_BUNDLE_DIR names, or else the folder the module is built into.
if(TARGET korvaltronique_lv2)
  if(KORVAL_LV2_BUNDLE_DIR)
    set(korval_lv2_bundle ${KORVAL_LV2_BUNDLE_DIR})
  else()
    set(korval_lv2_bundle $<TARGET_FILE_DIR:korvaltronique_lv2>)
  endif()
  install(DIRECTORY ${korval_lv2_bundle}/ DESTINATION lib/lv2/korvaltronique.lv2 USE_SOURCE_PERMISSIONS)
endif()

if(TARGET korvaltronique-render)
  install(TARGETS korvaltronique-render RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/app/korvaltronique-render.1 DESTINATION share/man/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION share/doc/korvaltronique)
