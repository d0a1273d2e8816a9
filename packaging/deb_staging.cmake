# CPack pre-build script of the Debian packages kvirl and kvirl-web: gives
# the staging tree the shape Debian wants, which a plain install does not
# have: manual pages compressed, the changelog as changelog.gz beside the
# copyright file (gzip -9n stores neither the name nor the time, so the same
# sources give the same files), and the binaries, already stripped by
# CPack, without the .comment and .note sections (the compiler's version
# and such), as Debian's own packaging tools leave them; and the package's
# lintian overrides, where it has some.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(kvirl_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed: ${status}")
  endif()
endfunction()

file(GLOB_RECURSE manual_pages "${root}/${CPACK_KVIRL_MANDIR}/*.[1-9]")
foreach(page ${manual_pages})
  kvirl_gzip("${page}")
endforeach()

set(docdir "${root}/${CPACK_KVIRL_DOCDIR}")
file(MAKE_DIRECTORY "${docdir}")
# Copies keep the permissions of their source, which a checkout made
# with umask 002 leaves writable by the group: Debian wants 0644.
set(file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY_FILE "${CPACK_KVIRL_CHANGELOG}" "${docdir}/changelog")
file(CHMOD "${docdir}/changelog" PERMISSIONS ${file_permissions})
kvirl_gzip("${docdir}/changelog")

file(GLOB binaries "${root}/bin/*")
foreach(binary ${binaries})
  execute_process(COMMAND "${CPACK_KVIRL_STRIP}" --remove-section=.comment --remove-section=.note "${binary}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${binary} failed: ${status}")
  endif()
endforeach()

if(CPACK_KVIRL_LINTIAN_OVERRIDES)
  file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
  file(COPY_FILE "${CPACK_KVIRL_LINTIAN_OVERRIDES}" "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
  file(CHMOD "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" PERMISSIONS ${file_permissions})
endif()
