# coef and predict against the posterior means computed here from the
# retained models' weights (each model's mean (Z'Z + aI)^-1 Z'y on the
# columns as the options transform them, a = 1); print, summary and plot
# on the same fits.

planted <- function() read.csv(fixture("planted.csv"), row.names = 1, check.names = FALSE)

# The model-averaged coefficients in the data's units, and the intercept.
averaged <- function(fit, d, centre, scale) {
  X <- as.matrix(d[setdiff(names(d), "y")])
  y <- d$y
  mx <- if (centre) colMeans(X) else rep(0, ncol(X))
  my <- if (centre) mean(y) else 0
  pop_sd <- function(v) sqrt(mean((v - mean(v))^2))
  sx <- if (scale) apply(X, 2, pop_sd) else rep(1, ncol(X))
  sy <- if (scale) pop_sd(y) else 1
  Z <- sweep(sweep(X, 2, if (centre) mx else 0), 2, sx, "/")
  u <- (y - my) / sy
  beta <- setNames(numeric(ncol(X)), colnames(X))
  for (m in seq_len(nrow(fit$models))) {
    s <- fit$sets[[m]]
    if (!length(s)) next
    Zs <- Z[, s, drop = FALSE]
    b <- solve(crossprod(Zs) + diag(length(s)), crossprod(Zs, u))
    beta[s] <- beta[s] + fit$models$weight[m] * b * sy / sx[s]
  }
  list(beta = beta, intercept = my - sum(beta * mx))
}

test_that("coef and predict are the model averages of the retained models", {
  d <- planted()
  for (case in list(list(preset = "classic", centre = FALSE, scale = FALSE),
                    list(preset = "bayes", centre = TRUE, scale = TRUE))) {
    fit <- trellin(d, "y", preset = case$preset)
    want <- averaged(fit, d, case$centre, case$scale)
    k <- coef(fit, order.by.pip = FALSE, include.constant = TRUE)
    expect_equal(k[names(want$beta), "Post Mean"], want$beta, tolerance = 1e-10)
    expect_equal(k["(Intercept)", "Post Mean"], want$intercept, tolerance = 1e-10)
    expect_identical(rownames(coef(fit))[1:3], fit$pips$name[1:3])
    X <- as.matrix(d[setdiff(names(d), "y")])
    expect_equal(predict(fit, d[1:6, ]),
                 setNames(drop(X[1:6, ] %*% want$beta) + want$intercept, rownames(d)[1:6]),
                 tolerance = 1e-10)
  }
})

test_that("print, summary and plot show the fit", {
  fit <- trellin(planted(), "y", preset = "classic")
  out <- capture.output(print(fit))
  expect_identical(out[1], sprintf(
    "trellin: response y (column 41), maxRegressors 29: %d models retained", nrow(fit$models)))
  expect_match(out[4], sprintf("^  best model: %s \\(log score ",
                               gsub("+", " \\+ ", fit$models$terms[1], fixed = TRUE)))
  s <- summary(fit)
  expect_identical(names(s), c("variable", "name", "pip", "post_mean", "post_sd", "cond_mean"))
  expect_identical(attr(s, "models")$terms, head(fit$models$terms, 10))
  expect_match(capture.output(print(s))[1], "^trellin fit of y on 40 candidates")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_invisible(plot(fit))
  expect_invisible(plot(fit, "models"))
})
