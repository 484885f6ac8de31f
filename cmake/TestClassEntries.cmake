# Writes the CTest entries of one test executable: one per test class that
# its tst_*.cpp sources register, each running `<executable> -class <Class>`
# in a process of its own, or one entry for the whole executable when it
# registers no class. Run with cmake -P after each build of the executable
# (see tarnel_add_test in tests/CMakeLists.txt), so a class added to a file
# needs no new configure.
#
# A class is registered by a line that starts with TARNEL_TEST(Class) or
# TARNEL_TEST_IN_GROUP(Class, kPrivateDesktopGroup, kWindowManagerGroup or
# kPrivateBusGroup); the second kind runs on an X server or a session bus of
# its own (its executable's main() starts them).
#
# Variables: NAME, EXECUTABLE, SOURCES (|-separated, relative to
# SOURCE_DIR), SOURCE_DIR, BINARY_DIR, QPA, OUTPUT.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" sources "${SOURCES}")
set(entries "")
set(classes "")
foreach(source IN LISTS sources)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${SOURCE_DIR}")
  # Generated sources (QML imports) register no test class.
  cmake_path(IS_PREFIX BINARY_DIR "${source}" generated)
  if(generated)
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^TARNEL_TEST(_IN_GROUP)?\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^TARNEL_TEST\\(([A-Za-z0-9_]+)\\)")
      set(group "")
      set(qpa "${QPA}")
    elseif(line MATCHES "^TARNEL_TEST_IN_GROUP\\(([A-Za-z0-9_]+), *kPrivateDesktopGroup\\)")
      set(group "private-desktop")
      set(qpa xcb)
    elseif(line MATCHES "^TARNEL_TEST_IN_GROUP\\(([A-Za-z0-9_]+), *kWindowManagerGroup\\)")
      set(group "window-manager")
      set(qpa xcb)
    elseif(line MATCHES "^TARNEL_TEST_IN_GROUP\\(([A-Za-z0-9_]+), *kPrivateBusGroup\\)")
      set(group "private-bus")
      set(qpa "${QPA}")
    else()
      message(FATAL_ERROR "${source}: a test class in a group this script does not know: ${line}")
    endif()
    set(class "${CMAKE_MATCH_1}")
    if(class IN_LIST classes)
      message(FATAL_ERROR "${source}: test class ${class} registered twice in ${NAME}")
    endif()
    list(APPEND classes "${class}")
    set(test "${NAME}.${class}")
    string(APPEND entries
      "add_test([==[${test}]==] [==[${EXECUTABLE}]==] -class ${class})\n"
      "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${BINARY_DIR}]==] LABELS ${NAME}\n"
      "  ENVIRONMENT [==[QT_QPA_PLATFORM=${qpa};HOME=${BINARY_DIR}/home-${test};TARNEL_TEST_FIXTURES=${SOURCE_DIR};TARNEL_TEST_GROUP=${group}]==])\n")
  endforeach()
endforeach()

if(classes STREQUAL "")
  string(APPEND entries
    "add_test([==[${NAME}]==] [==[${EXECUTABLE}]==])\n"
    "set_tests_properties([==[${NAME}]==] PROPERTIES WORKING_DIRECTORY [==[${BINARY_DIR}]==] LABELS ${NAME}\n"
    "  ENVIRONMENT [==[QT_QPA_PLATFORM=${QPA};HOME=${BINARY_DIR}/home-${NAME};TARNEL_TEST_FIXTURES=${SOURCE_DIR}]==])\n")
endif()

# Rewritten only when it changes.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${entries}" @ONLY)
