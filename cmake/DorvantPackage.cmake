# Install rules and the Debian package (scripts/package.sh runs CPack on a build folder).
# The package installs into /usr: the desktop program and the headless runner in bin/, the front
# end the runner serves in share/dorvant/frontend/, the desktop entry and its icon. A user's data
# stays in their own folders (XDG data, cache and runtime folders), so nothing else is installed.
# The runtime dependencies come from dpkg-shlibdeps over the installed programs; tests/tools
# checks them against what the installed programs load.
include(GNUInstallDirs)
if(TARGET dorvant)
  install(TARGETS dorvant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/com.dorvant.station.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${PROJECT_SOURCE_DIR}/frontend/public/assets/images/logo-mark-white.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/96x96/apps RENAME com.dorvant.station.png)
endif()
if(TARGET dorvant-headless)
  install(TARGETS dorvant-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
set(CPACK_PACKAGE_DESCRIPTION "The station's till in one window: dispensers on their serial lines, shop sales, \
fleet contracts and fuel cards, EV charging, printing, sync with the central server and signed self-updates.")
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
  set_tests_properties(package.deb PROPERTIES TIMEOUT 600 ENVIRONMENT "DORVANT_PACKAGE_BUILD=0")
endif()
