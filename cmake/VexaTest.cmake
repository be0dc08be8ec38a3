# vexa_add_test(NAME SOURCES sources... LIBS libs... [TIMEOUT s] [LABELS label])
# A gtest program registered with CTest; widget tests need no display.
# Every test gets 120 s unless TIMEOUT says otherwise.
function(vexa_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;LABELS" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(extra)
  if(T_LABELS)
    set(extra LABELS "${T_LABELS}")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vexa_test_support GTest::gtest GTest::gmock)
  add_dependencies(${name} pbxsim)
  # Tests find pbxsim next to themselves (../bin) unless PBXSIM names it,
  # and the sample data through VEXA_DATA or a folder built into the test.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT} ${extra}
    DISCOVERY_TIMEOUT 30)
endfunction()
