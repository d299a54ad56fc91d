# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the install tree: `cpack -G DEB` in a Release build configured with the
# prefix /usr (the `release` preset). Its dependencies are read from the shared libraries the
# programs link (dpkg-shlibdeps, from dpkg-dev).

# What every Debian package carries in its documentation folder: the copyright file in the
# machine-readable format and the changelog, both kept in packaging/.
orvandel_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog
                         ${CMAKE_INSTALL_DATADIR}/doc/orvandel changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvandel)

set(CPACK_PACKAGE_NAME orvandel)
set(CPACK_PACKAGE_VENDOR "The Orvandel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "turn photographs and scanned pages into one PDF or PostScript document")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvandel collects photographs and scanned pages into one multi-page
PDF or PostScript document. A four-page wizard asks for the kind of
document, the folder, the paper size and the compression, then takes
pictures from image files or a SANE scanner; every picture becomes a
page scaled to fit the paper. The command line orvandel-convert does
the same for whole folders of pictures.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ORVANDEL_REPOSITORY_URL})
set(CPACK_PACKAGE_CONTACT "The Orvandel developers <orvandel@users.noreply.codeberg.org>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libheif is loaded when the first HEIF picture is read (dlopen), so the shared-library
# dependencies do not name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libheif1)
# The help page opens in the desktop's browser (xdg-open). Text recognition loads Tesseract when
# it is first used (dlopen), so the shared-library dependencies do not name it: without it, or
# without its English data, the programs run and offer no searchable text.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libtesseract5, tesseract-ocr-eng")

include(CPack)
