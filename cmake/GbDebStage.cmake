# Runs in CPack's staging tree of the Debian package before it is packed
# (CPACK_PRE_BUILD_SCRIPTS): what Debian expects of an installed package but a
# plain `cmake --install` does not need. Man pages and the changelog are
# compressed, and the example project is made from demo/make-media.sh, so the
# manual's example builds from /usr/share/doc/glimmerbox/examples/demo.
set(stage "${CPACK_TEMPORARY_DIRECTORY}/usr")
# Other generators stage elsewhere and want none of this.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT IS_DIRECTORY "${stage}/share/doc/glimmerbox")
  return()
endif()
file(GLOB pages "${stage}/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(doc "${stage}/share/doc/glimmerbox")
execute_process(COMMAND gzip -9nc "${CPACK_GB_SOURCE_DIR}/packaging/changelog"
                OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND bash "${CPACK_GB_SOURCE_DIR}/demo/make-media.sh" "${doc}/examples/demo"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD_RECURSE "${doc}/examples" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
