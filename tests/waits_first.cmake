# Read by ctest after the discovered tests. The entry that only waits (the
# lock's whole bound) starts first, and the fault matrices, which run two
# exporters at a time, come next beside it, so that its wait leaves no core
# idle. An explicit cost is kept over the times ctest measures.
set_tests_properties(
  "UserDbWriterTest.AWriterHoldingTheDatabaseLockedIsWaitedForThenNamed"
  PROPERTIES COST 1000)
foreach(test IN LISTS export_tests_TESTS)
  if(test MATCHES "^FaultMatrix\\.")
    set_tests_properties("${test}" PROPERTIES COST 100)
  endif()
endforeach()
