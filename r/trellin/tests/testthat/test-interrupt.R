# Ctrl-C (SIGINT) during a long fit stops it with an interrupt condition,
# and the R session goes on: the next fit runs.

test_that("Ctrl-C stops a long fit and the session goes on", {
  skip_on_os("windows")
  skip_on_cran()
  # Fits of many seconds: the classic settings on 30 x 3000 noise (hundreds
  # of cycles of one search), the bayes preset on 40 x 20000 (four starts).
  for (case in list(list(n = 30, p = 3000, preset = "classic"),
                    list(n = 40, p = 20000, preset = "bayes"))) {
    started <- tempfile()
    job <- parallel::mcparallel({
      set.seed(1)
      X <- matrix(rnorm(case$n * case$p), case$n)
      y <- X[, 1] + rnorm(case$n)
      file.create(started)
      stopped <- tryCatch(trellin(X, y, preset = case$preset, threads = 2),
                          interrupt = function(e) conditionMessage(e))
      after <- trellin(X[, 1:5], y)
      list(stopped = stopped, after = class(after))
    })
    while (!file.exists(started)) Sys.sleep(0.05)
    Sys.sleep(1)
    tools::pskill(job$pid, tools::SIGINT)
    # A guard against a fit that does not stop, not a measure of its speed.
    result <- parallel::mccollect(job, wait = FALSE, timeout = 120)
    expect_false(is.null(result), info = case$preset)
    expect_identical(result[[1]]$stopped, "trellin: interrupted", info = case$preset)
    expect_identical(result[[1]]$after, "trellin", info = case$preset)
  }
})
