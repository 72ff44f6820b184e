# Ctrl-C (SIGINT) during a long fit stops it with an interrupt condition,
# and the R session goes on: the next fit runs.

test_that("Ctrl-C stops a long fit and the session goes on", {
  skip_on_os("windows")
  skip_on_cran()
  started <- tempfile()
  job <- parallel::mcparallel({
    set.seed(1)
    # The classic settings on 30 x 3000 noise: hundreds of cycles.
    X <- matrix(rnorm(30 * 3000), 30)
    y <- X[, 1] + rnorm(30)
    file.create(started)
    stopped <- tryCatch(trellin(X, y, preset = "classic"),
                        interrupt = function(e) conditionMessage(e))
    after <- trellin(X[, 1:5], y)
    list(stopped = stopped, after = class(after))
  })
  while (!file.exists(started)) Sys.sleep(0.05)
  Sys.sleep(1)
  tools::pskill(job$pid, tools::SIGINT)
  # A guard against a fit that does not stop, not a measure of its speed.
  result <- parallel::mccollect(job, wait = FALSE, timeout = 120)
  expect_false(is.null(result), info = "the fit did not stop")
  expect_identical(result[[1]]$stopped, "trellin: interrupted")
  expect_identical(result[[1]]$after, "trellin")
})
