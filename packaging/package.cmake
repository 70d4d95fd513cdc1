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

# The Debian revision of the package; the changelog's latest entry must name this version.
set(VELMORA_PACKAGE_RELEASE 1)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VELMORA_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT VELMORA_CHANGELOG_HEAD MATCHES "^velmora01 \\(${PROJECT_VERSION}-${VELMORA_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is \"${VELMORA_CHANGELOG_HEAD}\", "
                      "not version ${PROJECT_VERSION}-${VELMORA_PACKAGE_RELEASE}")
endif()

# The manual page velmora01(1), made from the program's own --help and --version (help2man, from
# scripts/deps.sh --package), and the changelog, both compressed as Debian installs them. Built
# by `make package` only, so a plain build does not need help2man.
add_custom_command(
  OUTPUT ${VELMORA_UNIT_DIR}/velmora01.1.gz ${VELMORA_UNIT_DIR}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_UNIT_DIR}
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 help2man --no-info --locale=C.UTF-8 --section=1
          "--version-string=velmora01 ${PROJECT_VERSION}"
          "--name=application server of the Palvo retail ERP (service VMR01)"
          --output=${VELMORA_UNIT_DIR}/velmora01.1 $<TARGET_FILE:velmora01>
  COMMAND gzip -9nf ${VELMORA_UNIT_DIR}/velmora01.1
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
          ${VELMORA_UNIT_DIR}/changelog.Debian
  COMMAND gzip -9nf ${VELMORA_UNIT_DIR}/changelog.Debian
  DEPENDS velmora01 ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Writing the manual page velmora01(1) and changelog.Debian.gz"
  VERBATIM)
add_custom_target(velmora01_package_docs
  DEPENDS ${VELMORA_UNIT_DIR}/velmora01.1.gz ${VELMORA_UNIT_DIR}/changelog.Debian.gz)

install(TARGETS velmora01 RUNTIME DESTINATION bin)
# Debian 12 keeps packaged units in /lib/systemd/system.
install(FILES ${VELMORA_UNIT_DIR}/VMR01.service DESTINATION /lib/systemd/system)
install(FILES README.md docs/operating-guide.md packaging/debian/copyright
              ${VELMORA_UNIT_DIR}/changelog.Debian.gz
        DESTINATION share/doc/velmora01)
install(FILES ${VELMORA_UNIT_DIR}/velmora01.1.gz DESTINATION share/man/man1)
install(FILES packaging/debian/lintian-overrides DESTINATION share/lintian/overrides
        RENAME velmora01)
install(FILES packaging/examples/registry.ini packaging/examples/Velmora01.ini
        DESTINATION share/doc/velmora01/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora01)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELMORA_PACKAGE_RELEASE})
# The project's packaging address (a role, not a person).
set(CPACK_PACKAGE_CONTACT "Velmora01 maintainers <pacotes@velmora01.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "application server for the Palvo retail ERP")
# The long description under the summary, lines under 80 characters; one string (a CMake list
# would join with ';').
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A REST/JSON service beside the ERP's SQL Server databases for the field\n"
       "apps, peer installations and administrators. It runs as the systemd\n"
       "service VMR01 under its own user, in the application folder\n"
       "/var/lib/velmora01. The command velmora01 check checks an installation.")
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
