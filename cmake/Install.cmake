# Where the instrument and its renderer go on Linux, below the install prefix (/usr/local by default,
# /usr in the Debian package): the VST 2 module in lib/vst and the LV2 bundle in lib/lv2, the folders
# hosts search by default, whatever the system's library folder is called; the renderer in bin, its
# manual page, and the read-me, licence and changelog in share/doc/korvaltronique.
# `cmake --install` writes these; tools/install-tree adds uninstalling and the per-user folders.
if(WIN32)
  return()
endif()

install(TARGETS korvaltronique LIBRARY DESTINATION lib/vst)

# The LV2 bundle, when the build makes one, installed as korvaltronique.lv2: the module (stripped with
# the VST 2 module by `cmake --install --strip`) and its two description files.
if(TARGET korvaltronique_lv2)
  install(TARGETS korvaltronique_lv2 LIBRARY DESTINATION lib/lv2/korvaltronique.lv2)
  install(FILES ${KORVAL_LV2_BUNDLE_DIR}/manifest.ttl ${KORVAL_LV2_BUNDLE_DIR}/korvaltronique.ttl
          DESTINATION lib/lv2/korvaltronique.lv2)
endif()

if(TARGET korvaltronique-render)
  install(TARGETS korvaltronique-render RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/app/korvaltronique-render.1 DESTINATION share/man/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION share/doc/korvaltronique)
