# Shared build helpers.

# Warnings for our own targets. Records give every member a default, and a
# brace list that names only the leading members means "the rest as default",
# so the missing-initializer warning is off.
function(pacted_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# Headers precompiled once for every target of ours.
set(PACTED_PCH_HEADERS
  <algorithm> <functional> <map> <memory> <optional> <string> <utility> <variant> <vector>
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QHash> <QtCore/QList> <QtCore/QObject>
  <QtCore/QString> <QtCore/QStringList> <QtCore/QUuid>
  <nlohmann/json.hpp> <tl/expected.hpp>)

# Sources of a folder, picked up as they are added.
function(pacted_glob out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

add_compile_definitions(PACTED_VERSION="${PROJECT_VERSION}")

# Sources come from globs, so Qt's automatic moc must also rerun when the list
# changes (a new Q_OBJECT header would otherwise stay un-moc'd in an existing
# build folder until some known header changes). The list file is rewritten only
# when its content changes.
function(pacted_track_sources target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  string(REPLACE ";" "\n" content "${ARGN}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}\n")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${list_file}")
endfunction()
