library(testthat)
library(trellin)

test_check("trellin")
