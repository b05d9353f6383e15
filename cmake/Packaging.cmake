# Installed documentation and metadata, and the Debian package that CPack builds from the
# installation (scripts/package, or `cpack -G DEB` in the build folder).

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Manual pages and the Debian changelog are installed compressed, as Debian policy asks; -n keeps
# the name and time out of the archive so that the package builds reproducibly.
function(pelmora_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(doc_dir ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${doc_dir})
set(manuals pelmora.1 pelmora-remind.1)
set(compressed ${doc_dir}/changelog.gz)
pelmora_gzip(${PROJECT_SOURCE_DIR}/docs/changelog ${doc_dir}/changelog.gz)
foreach(manual IN LISTS manuals)
  pelmora_gzip(${PROJECT_SOURCE_DIR}/docs/${manual} ${doc_dir}/${manual}.gz)
  list(APPEND compressed ${doc_dir}/${manual}.gz)
  install(FILES ${doc_dir}/${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(pelmora_docs ALL DEPENDS ${compressed})
install(FILES ${doc_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(PELMORA_APP_ID org.pelmora.Pelmora)
set(PELMORA_WEB_ADDRESS "" CACHE STRING
    "The project's public https:// address: the AppStream metadata then names it and the screenshots under it")
set(METAINFO_TEMPLATE ${PROJECT_SOURCE_DIR}/resources/${PELMORA_APP_ID}.metainfo.xml.in)
set(METAINFO_OUTPUT ${doc_dir}/${PELMORA_APP_ID}.metainfo.xml)
include(${PROJECT_SOURCE_DIR}/cmake/Metainfo.cmake)
install(FILES ${doc_dir}/${PELMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${PELMORA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pelmora maintainers <maintainers@users.noreply.c-seed-7eb9d122.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finger-operated month calendar over an iCalendar store")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the shipped settings name resolve to DejaVu when nothing closer is installed (DejaVu
# also has Arabic and Hebrew); emoji in subjects are drawn from Noto Color Emoji, Chinese and
# Japanese from either CJK face; Noto's core faces bring Devanagari, Thai and most other scripts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-dejavu-core, fonts-liberation2, fonts-noto-color-emoji, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "khal, vdirsyncer, fonts-noto-core")
# CPack puts the summary first and indents these lines as the long description.
set(CPACK_PACKAGE_DESCRIPTION "\
Pelmora is a month calendar made for touch screens (phones, tablets, kiosks)
that works as well with a mouse and keyboard. Swipe sideways for another
month, up or down for another year; tap a day for its appointments and tasks,
hold it for a menu; slide-in forms create appointments and tasks.

It keeps no data of its own: everything lives in a vdir folder of iCalendar
files, shared with other calendar programs and with CalDAV servers through
vdirsyncer.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Files under /etc are the administrator's once installed: dpkg keeps their changes.
if(PELMORA_AUTOSTART_DIR)
  file(WRITE ${PROJECT_BINARY_DIR}/conffiles "${PELMORA_AUTOSTART_DIR}/pelmora-remind.desktop\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/conffiles)
endif()
include(CPack)
