# Install rules: the two facades' headers, the static libraries they need and a CMake package,
# so that a program outside the tree writes
#   find_package(Tervan)
#   target_link_libraries(app PRIVATE Tervan::Veska Tervan::Lunvex)
# The layers beneath the facades are exported as well (a static library needs them at link time)
# but their headers stay in the tree: no public header includes them.
include(CMakePackageConfigHelpers)

set(TERVAN_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/chords/include/Veska.h
  ${PROJECT_SOURCE_DIR}/chords/include/VeskaGlobals.h
  ${PROJECT_SOURCE_DIR}/lunvex/include/Lunvex.h)
set(TERVAN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tervan)

set(TERVAN_LIBRARIES chords lunvex veclib resample musictheory nn resources framework)
# libnn.a or libresources.a would be a poor neighbour in a shared lib/ folder.
foreach(lib ${TERVAN_LIBRARIES})
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME tervan_${lib})
endforeach()

install(TARGETS ${TERVAN_LIBRARIES}
  EXPORT TervanTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${TERVAN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TervanTargets NAMESPACE Tervan:: DESTINATION ${TERVAN_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TervanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TervanConfig.cmake
  INSTALL_DESTINATION ${TERVAN_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TervanConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TervanConfig.cmake ${PROJECT_BINARY_DIR}/TervanConfigVersion.cmake
  DESTINATION ${TERVAN_INSTALL_CMAKEDIR})
