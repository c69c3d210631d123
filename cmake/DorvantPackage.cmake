# Install rules and the Debian package (scripts/package.sh runs CPack on a build folder).
# The package installs into /usr: the desktop program and the headless runner in bin/, the front
# end the runner serves in share/dorvant/frontend/, the desktop entry and its icon. A user's data
# stays in their own folders (XDG data, cache and runtime folders), so nothing else is installed
# but the package's documents: its copyright file and changelog, and a manual page for each
# program (the changelog and the pages compressed as Debian's rules ask, gzip -9n).
# The runtime dependencies come from dpkg-shlibdeps over the installed programs; tests/tools
# checks them against what the installed programs load.
include(GNUInstallDirs)
set(package_docs "${PROJECT_BINARY_DIR}/package-docs")
set(package_doc_files)
foreach(doc IN ITEMS changelog dorvant.1 dorvant-headless.1)
  add_custom_command(
    OUTPUT "${package_docs}/${doc}.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_docs}"
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip "${PROJECT_SOURCE_DIR}/packaging/${doc}"
            "${package_docs}/${doc}.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/${doc}"
    VERBATIM)
  list(APPEND package_doc_files "${package_docs}/${doc}.gz")
endforeach()
add_custom_target(dorvant_package_docs ALL DEPENDS ${package_doc_files})
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${package_docs}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET dorvant)
  add_dependencies(dorvant dorvant_package_docs)
  install(TARGETS dorvant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${package_docs}/dorvant.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/com.dorvant.station.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${PROJECT_SOURCE_DIR}/frontend/public/assets/images/logo-mark-white.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/96x96/apps RENAME com.dorvant.station.png)
endif()
if(TARGET dorvant-headless)
  add_dependencies(dorvant-headless dorvant_package_docs)
  install(TARGETS dorvant-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${package_docs}/dorvant-headless.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(DORVANT_BUILD_FRONTEND)
    install(DIRECTORY "${PROJECT_BINARY_DIR}/frontend/dist/" DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvant/frontend)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dorvant)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Dorvant)
set(CPACK_PACKAGE_CONTACT "Dorvant <support@dorvant.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fuel station management and point of sale")
# The long description in lines of at most 80 characters, as Debian's rules ask.
set(CPACK_PACKAGE_DESCRIPTION "The station's till in one window: dispensers on their serial lines, shop
sales, fleet contracts and fuel cards, EV charging, printing, sync with the
central server and signed self-updates. The package also holds the core
without a window, dorvant-headless, with the front end it serves to a browser.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # dorvant_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The update installs through pkexec (the administrator's password once); a station may name
# another installer (DORVANT_UPDATE_INSTALLER), so it is recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)

# The package of the test build, read back by dpkg and installed into a scratch root.
if(DORVANT_BUILD_TESTS AND TARGET dorvant AND TARGET dorvant-headless)
  add_test(NAME package.deb COMMAND bash "${PROJECT_SOURCE_DIR}/tests/package/package_test.sh" "${PROJECT_BINARY_DIR}")
  set_tests_properties(package.deb PROPERTIES TIMEOUT 600 ENVIRONMENT "DORVANT_PACKAGE_BUILD=0"
    PROCESSORS ${DORVANT_TEST_SLOTS})
endif()
