# Read by ctest after the discovered tests: the entries that mostly wait get
# a cost that starts them first, so that the others run beside their waits
# (until ctest has times of its own from an earlier run).
set_tests_properties(
  "UserDbWriterTest.AWriterHoldingTheDatabaseLockedIsWaitedForThenNamed"
  PROPERTIES COST 100)
