# The Debian package (`make package`, CPack's DEB generator): the executable in /usr/bin, the
# unit VMR01.service written by the executable itself (`velmora01 install`), so the packaged
# unit and the one an operator installs by hand are one text; the operating guide and example
# settings under /usr/share/doc/velmora01; maintainer scripts for the service user and its
# application folder /var/lib/velmora01.
set(VELMORA_PACKAGE_HOME /var/lib/velmora01)
set(VELMORA_PACKAGE_USER velmora01)
set(VELMORA_UNIT_DIR ${CMAKE_BINARY_DIR}/package)

add_custom_command(
  OUTPUT ${VELMORA_UNIT_DIR}/VMR01.service
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_UNIT_DIR}
  COMMAND velmora01 install --home ${VELMORA_PACKAGE_HOME} --user ${VELMORA_PACKAGE_USER}
          --executable /usr/bin/velmora01 --unit-dir ${VELMORA_UNIT_DIR} > /dev/null
  DEPENDS velmora01
  COMMENT "Writing the packaged unit VMR01.service")
add_custom_target(velmora01_unit ALL DEPENDS ${VELMORA_UNIT_DIR}/VMR01.service)

install(TARGETS velmora01 RUNTIME DESTINATION bin)
# Debian 12 keeps packaged units in /lib/systemd/system.
install(FILES ${VELMORA_UNIT_DIR}/VMR01.service DESTINATION /lib/systemd/system)
install(FILES README.md docs/operating-guide.md DESTINATION share/doc/velmora01)
install(FILES packaging/examples/registry.ini packaging/examples/Velmora01.ini
        DESTINATION share/doc/velmora01/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora01)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Velmora01 maintainers <velmora01@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velmora01 application server for the Palvo retail ERP")
# The long description under the summary; one string (a CMake list would join with ';').
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "REST/JSON service beside the ERP's SQL Server databases for the field apps, peer\n"
       "installations and administrators; runs as the systemd service VMR01.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The shared libraries' packages come from dpkg-shlibdeps; the rest are what the maintainer
# scripts and the service use without linking: adduser, the certificate store for the central
# service, the ODBC driver manager's configuration, and the SQL Server driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, ca-certificates, unixodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
