# Run by CPack after it has made the packages of a release build: copies
# them into the folder the release leaves its packages in (dist/).
file(MAKE_DIRECTORY ${CPACK_GRADEBOOK_DIST_DIR})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(COPY ${package} DESTINATION ${CPACK_GRADEBOOK_DIST_DIR})
  get_filename_component(name ${package} NAME)
  message(STATUS "gradebook: ${CPACK_GRADEBOOK_DIST_DIR}/${name}")
endforeach()
