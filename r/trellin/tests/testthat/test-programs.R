# A fit gives the program's pip.tsv, models.tsv and cs.tsv, digit for digit, and
# trellin_network its network.tsv, for each case of fixtures/cases.tsv.

for (case in read_cases()) {
  test_that(sprintf("case %s gives the program's files", case$case), {
    path <- case_data_path(case)
    if (is.null(path)) skip("TRELLIN_BUILD does not name a build directory")
    d <- read_case_data(case, path)
    args <- case_arguments(case$arguments)
    if (startsWith(case$case, "network")) {
      edges <- do.call(trellin_network, c(list(d), args))
      expected <- case_expected(case, path, "network.tsv")
      edges$pip <- sprintf("%.5f", edges$pip)
      expect_identical(as_written(edges), expected)
      return()
    }
    fit <- do.call(trellin, c(list(d, case$response), args))
    pips <- case_expected(case, path, "pip.tsv")
    expect_identical(as_written(fit$pips), pips)
    expect_identical(as_written(as.data.frame(fit)), pips)
    expect_identical(names(summary(fit)), names(pips))
    models <- case_expected(case, path, "models.tsv")
    expect_identical(as_written(fit$models), models)
    if (grepl("--credible-sets", case$options, fixed = TRUE))
      expect_identical(as_written(fit$credible_sets), case_expected(case, path, "cs.tsv"))
    else
      expect_null(fit$credible_sets)
  })
}

test_that("y given as a vector and X as a matrix give the same fit as a column name", {
  d <- read.csv(fixture("planted.csv"), row.names = 1, check.names = FALSE)
  by_name <- trellin(d, "y", preset = "classic")
  y <- d$y
  X <- as.matrix(d[setdiff(names(d), "y")])
  by_vector <- trellin(X, y, preset = "classic")
  expect_identical(by_vector$pips, by_name$pips)
  expect_identical(by_vector$models, by_name$models)
  expect_identical(by_vector$response_name, "y")
})
