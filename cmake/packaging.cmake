# `make package`: a Debian package of the two programs with CPack. Man
# pages, the changelog and the README go in compressed, as Debian wants.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(YAV_COMPRESSED)
foreach(source share/man/zuzad.1 share/man/yavctl.1 share/debian/changelog README.md)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/${source} > ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND YAV_COMPRESSED ${output})
endforeach()
add_custom_target(yav_docs ALL DEPENDS ${YAV_COMPRESSED})

set(YAV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/yav-service-pack)
install(FILES ${CMAKE_BINARY_DIR}/compressed/zuzad.1.gz ${CMAKE_BINARY_DIR}/compressed/yavctl.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/compressed/README.md.gz share/debian/copyright
        DESTINATION ${YAV_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${YAV_DOC_DIR} RENAME changelog.Debian.gz)
install(FILES share/systemd/zuzad.service DESTINATION lib/systemd/user)
# The agent and the relay of a cluster node, for a system user (docs/deploy.md).
install(FILES share/systemd/zuzad@.service share/systemd/yav-relay@.service
        DESTINATION lib/systemd/system)
# The package is not meant for the Debian archive: no ITP bug to close.
install(FILES share/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME yav-service-pack)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME yav-service-pack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "YAV Service Pack maintainers <yav-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "agent of a YAV cluster node, and its admin tool")
# The extended description; CPack puts the summary above it as the synopsis.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "zuzad serves the CD support, OPEN, FTP and WRITE services of one node of\n"
       "a YAV cluster, exchanging everything with the rest of the cluster through\n"
       "shared text files. yavctl makes a node and looks into and repairs its\n"
       "databanks, inboxes and registry.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/share/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
