# `cpack -G DEB` (or scripts/package): a Debian package of what
# `cmake --install` puts in place, under /usr, its dependencies read from the
# shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME lumara)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image viewer and editor with batch processing")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumara shows one picture at a time with zoom, fit, full screen and pages,\n"
    "changes it with tone and colour commands that preview before they apply,\n"
    "and replays its recorded commands on many files with lumara-cli.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Lumara developers <lumara@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so dpkg-shlibdeps cannot see them: xdg-utils opens the help
# pages and sets the default viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
