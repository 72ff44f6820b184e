# trellin(): one fit of a response on the other columns, through the
# library's Fit; trellin_network(): every column as the response in turn.

# The options every program takes, by their R names; coefficients is
# always passed (coef and predict need it).
.trellin_options <- c("intercept", "standardize", "model_prior", "max_regressors",
                      "window", "starts", "seed", "threads", "jobs", "swap_pass",
                      "complete_window", "complete_max_scores", "prior_scale",
                      "prior_degrees", "iterations", "replicates", "max_cycles",
                      "stream", "scorer", "credible_sets")

trellin <- function(X, y, preset = "bayes", intercept, standardize, model_prior,
                    max_regressors, window, starts, seed, threads,
                    interactions = FALSE, bounded = TRUE, swap_pass, complete_window,
                    prior_scale, prior_degrees, iterations, replicates, max_cycles,
                    credible_sets, coefficients = TRUE, verbose = FALSE, ...) {
  call <- match.call()
  given <- .given_options(environment(), list(...), call)
  given$coefficients <- .flag(coefficients, "coefficients", call)
  interactions <- .flag(interactions, "interactions", call)
  bounded <- .flag(bounded, "bounded", call)
  if (missing(y))
    .fail("trellin: y is missing: give the response as a vector or a column name of X",
          "usage", call)
  label <- if (is.name(substitute(y))) as.character(substitute(y)) else "y"
  data <- .data_set(X, y, label, interactions, call)
  res <- trellin_fit_cpp(data$x, data$y, data$order, data$names, data$row_names, data$rows,
                         data$response, .string(preset, "preset", call), interactions,
                         bounded, given, .flag(verbose, "verbose", call))
  if (!res$ok) .fail(res$message, res$kind, call, res$status)
  fit <- res$result
  fit$sets <- attr(fit$models, "sets")
  attr(fit$models, "sets") <- NULL
  fit$names <- data$names
  fit$moments <- res$moments
  fit$settings <- res$settings
  fit$candidates <- setdiff(seq_along(data$names), fit$response)
  fit$preset <- preset
  fit$options <- given
  fit$interactions <- interactions
  fit$bounded <- bounded
  fit$call <- call
  class(fit) <- "trellin"
  fit
}

trellin_network <- function(X, preset = "bayes", responses = NULL, min_pip = 0,
                            intercept, standardize, model_prior, max_regressors, window,
                            starts, seed, threads, jobs = 1, stream = "per-run",
                            bounded = TRUE, swap_pass, complete_window, prior_scale,
                            prior_degrees, iterations, replicates, max_cycles,
                            verbose = FALSE, ...) {
  call <- match.call()
  given <- .given_options(environment(), list(...), call)
  given$jobs <- jobs
  given$stream <- .string(stream, "stream", call)
  named <- !is.null(colnames(X))
  data <- .data_set(X, NULL, NULL, FALSE, call)
  p <- length(data$names)
  if (is.null(responses)) responses <- seq_len(p)
  if (is.character(responses)) {
    unknown <- setdiff(responses, data$names)
    if (length(unknown))
      .fail(sprintf('trellin: responses: no column named "%s"', unknown[1]), "usage", call)
    responses <- match(responses, data$names)
  }
  responses <- sort(unique(as.integer(responses)))
  if (anyNA(responses) || any(responses < 1L | responses > p))
    .fail(sprintf("trellin: responses: accepted values are column names or numbers from 1 to %d",
                  p), "usage", call)
  res <- trellin_network_cpp(data$x, data$order, data$names, data$row_names, data$rows,
                             responses, .string(preset, "preset", call),
                             .flag(bounded, "bounded", call), given,
                             .flag(verbose, "verbose", call))
  if (!res$ok) .fail(res$message, res$kind, call, res$status)
  .edges(res$edges, data$names, named, min_pip)
}

# The edges as the network file lists them: the variables' lines of every
# run (PIP 0.001 or more), at least min_pip as written (five decimals);
# named data by decreasing PIP (then response, size, variable) with the
# names first, else by response, size, decreasing PIP and variable; the
# size column when the runs differ in it. The pip column keeps its digits.
.edges <- function(e, names, named, min_pip) {
  written <- as.numeric(sprintf("%.5f", e$pip))
  keep <- e$pip >= 0.001 & written >= min_pip
  e <- lapply(e, `[`, keep)
  written <- written[keep]
  o <- if (named) order(-written, e$response, e$max_regressors, e$variable)
       else order(e$response, e$max_regressors, -written, e$variable)
  e <- lapply(e, `[`, o)
  edges <- if (named)
    data.frame(response_name = names[e$response], variable_name = names[e$variable],
               pip = e$pip, response = e$response, variable = e$variable,
               stringsAsFactors = FALSE)
  else data.frame(response = e$response, variable = e$variable, pip = e$pip)
  if (length(unique(e$max_regressors)) > 1) edges$max_regressors <- e$max_regressors
  edges
}

# The library's version and the presets with the options each sets.
trellin_presets <- function() {
  info <- trellin_presets_cpp()
  data.frame(preset = names(info$presets), options = unlist(info$presets, use.names = FALSE),
             stringsAsFactors = FALSE)
}

# A condition of class trellin_error (and interrupt, for Ctrl-C) with the
# library's message, kind and exit status.
.fail <- function(message, kind, call, status = if (kind == "usage") 2L else 1L) {
  cond <- structure(class = c("trellin_error", "error", "condition"),
                    list(message = message, call = call, kind = kind, status = status))
  if (identical(kind, "interrupted"))
    signalCondition(structure(class = c("interrupt", "condition"),
                              list(message = message, call = call)))
  stop(cond)
}

.flag <- function(value, name, call) {
  if (!is.logical(value) || length(value) != 1L || is.na(value))
    .fail(sprintf("trellin: %s: accepted values are TRUE and FALSE", name), "usage", call)
  value
}

.string <- function(value, name, call) {
  if (!is.character(value) || length(value) != 1L || is.na(value))
    .fail(sprintf("trellin: %s: a single string is needed", name), "usage", call)
  value
}

# The options the caller gave (not missing), each one value; an argument
# no option takes is refused by name.
.given_options <- function(env, extra, call) {
  if (length(extra)) {
    nm <- names(extra)
    bad <- if (is.null(nm) || !nzchar(nm[1])) "an unnamed argument" else nm[1]
    .fail(sprintf("trellin: %s: unknown option (see ?trellin)", bad), "usage", call)
  }
  given <- list()
  for (o in intersect(.trellin_options, ls(env))) {
    if (eval(call("missing", as.name(o)), env)) next
    v <- get(o, envir = env)
    if (length(v) != 1L || is.na(v) || !(is.numeric(v) || is.logical(v) || is.character(v)))
      .fail(sprintf("trellin: %s: a single value is needed", o), "usage", call)
    if (is.logical(v) && !(o %in% c("intercept", "standardize", "swap_pass",
                                     "complete_window")))
      .fail(sprintf("trellin: %s: a number is needed", o), "usage", call)
    if (is.numeric(v) && o %in% c("max_regressors", "starts", "threads", "jobs",
                                  "iterations", "replicates", "max_cycles", "seed",
                                  "complete_max_scores") &&
        (!is.finite(v) || v != round(v) || abs(v) > .Machine$integer.max * 2))
      .fail(sprintf("trellin: %s %s: accepted values are whole numbers", o, format(v)),
            "usage", call)
    given[[o]] <- v
  }
  given
}

# X (and y) as the library's data set: the columns in the order the data
# set takes them, every one double and finite, the names, the response.
.data_set <- function(X, y, label, interactions, call) {
  if (is.data.frame(X)) {
    columns <- as.list(X)
    names <- names(X)
    row_names <- if (.row_names_info(X) > 0L) row.names(X) else NULL
  } else if (is.matrix(X) || (is.numeric(X) && is.null(dim(X)))) {
    if (!is.matrix(X)) X <- as.matrix(X)
    columns <- NULL
    names <- colnames(X)
    row_names <- rownames(X)
  } else {
    .fail("trellin: X: a numeric matrix or a data frame is needed", "input", call)
  }
  n <- NROW(X)
  p <- NCOL(X)
  if (is.null(names)) names <- paste0("V", seq_len(p))
  names[is.na(names) | !nzchar(names)] <- paste0("V", which(is.na(names) | !nzchar(names)))
  row_label <- function(i) if (is.null(row_names)) sprintf("row %d", i)
                           else sprintf('row %d ("%s")', i, row_names[i])
  check <- function(v, name) {
    if (!(is.numeric(v) || is.logical(v)) || is.factor(v))
      .fail(sprintf('trellin: column "%s" is not numeric (%s)', name, class(v)[1]), "input",
            call)
    bad <- which(!is.finite(v))
    if (length(bad)) {
      i <- bad[1]
      what <- if (is.na(v[i])) "missing value NA (na.omit() drops the observations that have one)"
              else sprintf("%s is not a finite number", format(v[i]))
      .fail(sprintf('trellin: %s, column "%s": %s', row_label(i), name, what), "input", call)
    }
  }
  if (is.null(columns)) {
    if (!(is.numeric(X) || is.logical(X)))
      .fail(sprintf("trellin: X is not numeric (a %s matrix)", typeof(X)), "input", call)
    if (!is.double(X)) storage.mode(X) <- "double"
    at <- trellin_first_nonfinite_cpp(X)
    if (!is.null(at)) check(X[, at[2]], names[at[2]])
    x <- X
  } else {
    for (j in seq_len(p)) check(columns[[j]], names[j])
    for (j in seq_len(p)) if (!is.double(columns[[j]])) columns[[j]] <- as.double(columns[[j]])
    x <- columns
  }
  order <- seq_len(p)
  yv <- NULL
  if (is.null(y) && is.null(label)) {
    response <- 0L
  } else if (is.character(y) && length(y) == 1L) {
    response <- match(y, names)
    if (is.na(response))
      .fail(sprintf('trellin: y = "%s": no column named "%s"', y, y), "usage", call)
    if (interactions) {
      order <- c(order[-response], response)
      names <- names[order]
      response <- p
    }
  } else {
    if (is.data.frame(y) || is.matrix(y) || !(is.numeric(y) || is.logical(y)))
      .fail("trellin: y: a numeric vector or a column name of X is needed", "usage", call)
    if (length(y) != n)
      .fail(sprintf("trellin: y has %d values for %d observations", length(y), n), "usage", call)
    check(y, label)
    yv <- as.double(y)
    names <- c(names, label)
    response <- p + 1L
  }
  list(x = x, y = yv, order = order, names = names, row_names = row_names, rows = n,
       response = response)
}
