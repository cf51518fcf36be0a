# Shared build helpers.

# Warnings for our own targets.
function(pacted_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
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
