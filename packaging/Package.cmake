# The Debian package, made by CPack from the same install rules as
# `cmake --install` (scripts/package.sh configures a release build with the
# prefix /usr and runs `cpack -G DEB`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrova GmbH")
set(CPACK_PACKAGE_CONTACT "Kestrova GmbH <talu@kestrova.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "register of alarm-transmission devices with changing addresses")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Talu keeps the register of a fleet of alarm-transmission devices whose IP
addresses change. Devices report over UDP or TCP in an encrypted,
checksummed frame; Talu keeps one row per device in an SQLite file or a
MariaDB server, answers queries for a device's address, calls devices back,
mirrors its register with a second Talu and runs actions for every report.
It runs with a window or headless, also as a watched system service.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so the files that name installed paths name /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps; what Qt loads at
# run time (database drivers, sound backends, voices) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, libqt6sql6-sqlite, libqt6sql6-mysql, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, espeak-ng-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/deb/conffiles
    ${CMAKE_CURRENT_LIST_DIR}/deb/postinst
    ${CMAKE_CURRENT_LIST_DIR}/deb/prerm
    ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
include(CPack)
