# Run by cpack before it packs: a package without the browser reader only on purpose.
if(CPACK_LECTOR_WEB AND NOT EXISTS "${CPACK_LECTOR_WEB_SITE}/lector.js")
  message(FATAL_ERROR "the package would lack the browser reader that zine export web needs: "
                      "make web builds it (with emscripten) in ${CPACK_LECTOR_WEB_SITE}; "
                      "-DLECTOR_WEB=OFF makes a package without it on purpose")
endif()
