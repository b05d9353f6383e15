# Writes the AppStream metadata from its template. Reads METAINFO_TEMPLATE, METAINFO_OUTPUT,
# PROJECT_VERSION and PELMORA_WEB_ADDRESS, the project's public address, which may be empty.
# With an address the metadata names it as the homepage and lists the README's pictures as
# screenshots published under ADDRESS/screenshots/ (AppStream takes screenshots only as web
# addresses). Included by the build; the package test runs it with `cmake -D… -P`.

# The address goes into XML unescaped, so only plain address characters are taken.
if(PELMORA_WEB_ADDRESS AND NOT PELMORA_WEB_ADDRESS MATCHES "^https://[A-Za-z0-9._~:/%-]*[A-Za-z0-9._~%-]$")
  message(FATAL_ERROR "PELMORA_WEB_ADDRESS must be an https:// address without a trailing slash, "
                      "quotes or query: '${PELMORA_WEB_ADDRESS}'")
endif()

# The pictures of docs/, as the README shows them: file name and caption.
set(PELMORA_SCREENSHOTS
    "month|The month grid with marks on the days that have appointments and tasks"
    "menu|The menu of a held day"
    "appointment-form|A new appointment"
    "day-view|The appointments and tasks of one day")

set(PELMORA_METAINFO_WEB "")
if(PELMORA_WEB_ADDRESS)
  string(APPEND PELMORA_METAINFO_WEB "  <url type=\"homepage\">${PELMORA_WEB_ADDRESS}</url>\n  <screenshots>\n")
  set(kind " type=\"default\"")
  foreach(shot IN LISTS PELMORA_SCREENSHOTS)
    string(REPLACE "|" ";" parts "${shot}")
    list(GET parts 0 name)
    list(GET parts 1 caption)
    string(APPEND PELMORA_METAINFO_WEB
           "    <screenshot${kind}>\n"
           "      <caption>${caption}</caption>\n"
           "      <image>${PELMORA_WEB_ADDRESS}/screenshots/${name}.png</image>\n"
           "    </screenshot>\n")
    set(kind "")
  endforeach()
  string(APPEND PELMORA_METAINFO_WEB "  </screenshots>")
endif()

configure_file(${METAINFO_TEMPLATE} ${METAINFO_OUTPUT} @ONLY)
