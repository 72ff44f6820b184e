# The methods of a trellin fit: print (the run summary), summary, coef,
# predict, plot, as.data.frame.

.fixed <- function(x, digits) formatC(x, format = "f", digits = digits)

print.trellin <- function(x, ...) {
  s <- x$summary
  n <- s$models_retained
  cat(sprintf("trellin: response %s (column %d), maxRegressors %d: %d model%s retained\n",
              x$response_name, x$response, x$max_regressors, n, if (n == 1) "" else "s"))
  cat(sprintf("  preset: %s%s\n", x$preset,
              if (length(x$options) > 1)
                paste0("; given: ", paste(setdiff(names(x$options), "coefficients"),
                                          collapse = ", "))
              else ""))
  cat(sprintf("  cycles: %d, %s: the PIPs moved %s in the last cycle (summed over the %s), %sunder %s\n",
              s$cycles, if (s$settled) "settled" else "not settled", .fixed(s$last_distance, 5),
              if (x$interactions) "main effects" else "variables",
              if (s$settled) "" else "not ", format(s$convergence_threshold)))
  if (n > 0)
    cat(sprintf("  best model: %s (log score %s, weight %s)\n",
                if (length(s$best_model)) s$best_model_name else "no regressors",
                .fixed(s$best_log_score, 5), .fixed(s$best_weight, 5)))
  top <- head(x$pips[x$pips$pip > 0, ], 5)
  cat("  top PIPs: ", if (nrow(top)) paste(top$name, .fixed(top$pip, 5), collapse = ", ")
                      else "none above 0", "\n", sep = "")
  if (n > 0) {
    cat(sprintf("  window: the models within a factor %s of the best; ", format(s$window_factor)))
    if (s$beyond_window == 0)
      cat("the search visited no model beyond it within a factor 1e8 of the best\n")
    else
      cat(sprintf("%s%s%% of the posterior mass the search visited (%.0f model%s seen beyond the window)\n",
                  if (s$window_share_bound) "at most " else "about ",
                  .fixed(100 * s$window_share, 1), s$beyond_window,
                  if (s$beyond_window == 1) "" else "s"))
  }
  if (!is.null(x$starts))
    cat(sprintf("  starts: %d, largest PIP difference between them %s%s, mean %s, %d%% found the best model\n",
                x$starts$starts, .fixed(x$starts$max_difference, 5),
                if (nzchar(x$starts$variable_at_max)) sprintf(" (%s)", x$starts$variable_at_max)
                else "",
                .fixed(x$starts$mean_difference, 5), round(100 * x$starts$best_share)))
  for (m in x$messages) cat(m, "\n", sep = "")
  invisible(x)
}

summary.trellin <- function(object, top = 10, ...) {
  pips <- object$pips
  attr(pips, "models") <- head(object$models, top)
  attr(pips, "fit") <- object
  class(pips) <- c("summary.trellin", "data.frame")
  pips
}

print.summary.trellin <- function(x, top = 10, ...) {
  fit <- attr(x, "fit")
  models <- attr(x, "models")
  pips <- x
  attr(pips, "models") <- NULL
  attr(pips, "fit") <- NULL
  class(pips) <- "data.frame"
  if (is.null(fit)) {  # a part of a summary (head, subset): the rows alone
    print(pips, ...)
    return(invisible(x))
  }
  n <- fit$summary$models_retained
  cat(sprintf("trellin fit of %s on %d candidates (preset %s): %d model%s retained\n\n",
              fit$response_name, length(fit$candidates), fit$preset, n,
              if (n == 1) "" else "s"))
  cat("Posterior inclusion probabilities (the highest):\n")
  print(head(pips, top), row.names = FALSE, ...)
  cat("\nTop models:\n")
  print(models, row.names = FALSE, ...)
  invisible(x)
}

as.data.frame.trellin <- function(x, row.names = NULL, optional = FALSE, ...) {
  d <- x$pips
  if (!is.null(row.names)) row.names(d) <- row.names
  d
}

.need_coefficients <- function(object, what) {
  if (is.null(object$coefficients))
    stop(sprintf("trellin: %s needs a fit with coefficients = TRUE", what), call. = FALSE)
  object$coefficients
}

coef.trellin <- function(object, order.by.pip = TRUE, include.constant = FALSE, ...) {
  k <- .need_coefficients(object, "coef")
  m <- cbind("PIP" = k$pip, "Post Mean" = k$post_mean, "Post SD" = k$post_sd,
             "Cond.Mean" = k$cond_mean, "Idx" = k$term)
  rownames(m) <- k$name
  if (order.by.pip) m <- m[order(-m[, "PIP"], m[, "Idx"]), , drop = FALSE]
  if (include.constant) {
    m <- rbind(m, "(Intercept)" = c(1, .intercept(object, k), NA, NA, 0))
  }
  m
}

# The model-averaged intercept in the data's units: the response's mean
# less the candidates' means times their coefficients with an intercept;
# 0 without one.
.intercept <- function(object, k) {
  if (!object$settings$intercept) return(0)
  mu <- object$moments$mean
  mu[object$response] - sum(k$post_mean * mu[k$term])
}

predict.trellin <- function(object, newdata, ...) {
  k <- .need_coefficients(object, "predict")
  if (object$interactions)
    stop("trellin: predict takes fits of main effects only (interactions = FALSE)", call. = FALSE)
  if (missing(newdata)) stop("trellin: predict: newdata is missing", call. = FALSE)
  if (is.null(dim(newdata))) newdata <- matrix(newdata, nrow = 1,
                                               dimnames = list(NULL, names(newdata)))
  cols <- colnames(newdata)
  if (is.null(cols) && ncol(newdata) == length(object$candidates))
    cols <- object$names[object$candidates]
  beta <- k$post_mean[k$post_mean != 0]
  terms <- k$name[k$post_mean != 0]
  missing_cols <- setdiff(terms, cols)
  if (length(missing_cols))
    stop(sprintf('trellin: predict: newdata has no column "%s"', missing_cols[1]), call. = FALSE)
  x <- as.matrix(newdata[, match(terms, cols), drop = FALSE])
  storage.mode(x) <- "double"
  fit <- if (length(beta)) drop(x %*% beta) else rep(0, nrow(x))
  fit <- fit + .intercept(object, k)
  names(fit) <- rownames(newdata)
  fit
}

plot.trellin <- function(x, which = c("pips", "models"), top = 30, ...) {
  which <- match.arg(which)
  pips <- head(x$pips, top)
  if (which == "pips") {
    old <- graphics::par(mar = c(5, max(4, max(nchar(pips$name)) * 0.6), 2, 1))
    on.exit(graphics::par(old))
    graphics::barplot(rev(pips$pip), names.arg = rev(pips$name), horiz = TRUE, las = 1,
                      xlim = c(0, 1), xlab = "posterior inclusion probability",
                      main = sprintf("PIPs, response %s", x$response_name), ...)
  } else {
    models <- head(x$models, top)
    sets <- head(x$sets, top)
    vars <- pips$variable
    incl <- vapply(sets, function(s) as.numeric(vars %in% s), numeric(length(vars)))
    incl <- matrix(incl, nrow = length(vars))
    edges <- c(0, cumsum(models$weight))
    old <- graphics::par(mar = c(5, max(4, max(nchar(pips$name)) * 0.6), 2, 1))
    on.exit(graphics::par(old))
    graphics::image(x = edges, y = seq_len(length(vars) + 1) - 0.5,
                    z = t(incl[rev(seq_along(vars)), , drop = FALSE]),
                    col = c("white", "steelblue"), axes = FALSE,
                    xlab = "cumulative posterior weight of the models, best first",
                    ylab = "", main = sprintf("Models, response %s", x$response_name), ...)
    graphics::axis(1)
    graphics::axis(2, at = seq_along(vars), labels = rev(pips$name), las = 1)
    graphics::box()
  }
  invisible(x)
}
