# Bad input and settings: an R error of class trellin_error with the
# programs' message, kind and exit status.

planted <- function() read.csv(fixture("planted.csv"), row.names = 1, check.names = FALSE)

test_that("bad inputs give the programs' errors", {
  d <- planted()
  with_na <- d
  with_na$g03[4] <- NA
  with_text <- d
  with_text$g02 <- as.character(with_text$g02)
  with_inf <- as.matrix(d)
  with_inf[2, "g10"] <- Inf
  cases <- list(
    list(quote(trellin(with_na, "y")), "input",
         'trellin: row 4 ("s04"), column "g03": missing value NA (na.omit() drops the observations that have one)'),
    list(quote(trellin(with_text, "y")), "input",
         'trellin: column "g02" is not numeric (character)'),
    list(quote(trellin(with_inf, "y")), "input",
         'trellin: row 2 ("s02"), column "g10": Inf is not a finite number'),
    list(quote(trellin(d, "yy")), "usage", 'trellin: y = "yy": no column named "yy"'),
    list(quote(trellin(d, "y", maxregressors = 3)), "usage",
         "trellin: maxregressors: unknown option (see ?trellin)"),
    list(quote(trellin(d, d$y[-1])), "usage", "trellin: y has 29 values for 30 observations"),
    list(quote(trellin(d, "y", preset = "fast")), "usage",
         "trellin: --preset fast: accepted values are classic, bayes"),
    list(quote(trellin(d, "y", window = 1)), "usage",
         "trellin: --window 1: accepted values are numbers greater than 1"),
    list(quote(trellin(d, "y", model_prior = "flat")), "usage",
         paste("trellin: --model-prior flat: accepted values are uniform, binomial:P with",
               "0 < P < 1, beta-binomial (A = B = 1) and beta-binomial:A,B with A > 0 and B > 0")),
    list(quote(trellin(d, "y", starts = 2.5)), "usage",
         "trellin: starts 2.5: accepted values are whole numbers"),
    list(quote(trellin(d, "y", interactions = TRUE, starts = 2)), "usage",
         paste("trellin-ix: the swap pass, the window completion, the starts and the per-run",
               "stream are not offered with interactions"))
  )
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), trellin_error = function(e) e)
    expect_s3_class(err, "trellin_error")
    expect_identical(err$kind, case[[2]], info = deparse(case[[1]]))
    expect_identical(err$status, if (case[[2]] == "usage") 2L else 1L, info = deparse(case[[1]]))
    expect_identical(conditionMessage(err), case[[3]])
  }
})
