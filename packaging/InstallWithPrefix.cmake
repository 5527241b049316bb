# Run by `cmake --install`: the files that name the installed programs get the
# prefix of this installation, also when it is chosen only at install time.
set(TALU_BINDIR "${CMAKE_INSTALL_PREFIX}/${TALU_INSTALL_BINDIR}")
foreach(entry IN ITEMS
        "talu.desktop.in|${TALU_INSTALL_DATADIR}/applications|talu.desktop"
        "talu-user.service.in|${TALU_INSTALL_LIBDIR_SYSTEMD}/user|talu.service"
        "talu-system.service.in|${TALU_INSTALL_LIBDIR_SYSTEMD}/system|talu.service")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 template)
    list(GET parts 1 folder)
    list(GET parts 2 name)
    string(REPLACE "/" "_" staged "${folder}/${name}")
    configure_file("${TALU_PACKAGING_SOURCE}/${template}" "${TALU_PACKAGING_BINARY}/staged/${staged}/${name}" @ONLY)
    file(INSTALL "${TALU_PACKAGING_BINARY}/staged/${staged}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${folder}")
endforeach()
