# The cases of fixtures/cases.tsv: a data file, the program's options and
# the same settings as arguments; the program's files of each case are the
# expected values (tools/package-fixtures writes them; cases whose data
# start with @ lie in the build directory TRELLIN_BUILD and run live).

fixture <- function(...) test_path("fixtures", ...)

read_cases <- function() {
  cases <- read.delim(fixture("cases.tsv"), colClasses = "character", na.strings = NULL)
  split(cases, seq_len(nrow(cases)))
}

# "max_regressors=3 bounded=FALSE model_prior=uniform" as a named list.
case_arguments <- function(text) {
  args <- list()
  for (item in strsplit(trimws(text), " +")[[1]]) {
    if (!nzchar(item)) next
    kv <- strsplit(item, "=", fixed = TRUE)[[1]]
    v <- kv[2]
    args[[kv[1]]] <- if (v %in% c("TRUE", "FALSE")) as.logical(v)
                     else if (grepl("^-?[0-9.]+$", v)) as.numeric(v) else v
  }
  args
}

# The case's data file, or NULL (a test skip) when it lies in a build
# directory that TRELLIN_BUILD does not name.
case_data_path <- function(case) {
  if (!startsWith(case$data, "@")) return(fixture(case$data))
  build <- Sys.getenv("TRELLIN_BUILD")
  if (!nzchar(build)) return(NULL)
  file.path(build, substring(case$data, 2))
}

# CSV with a header (and row names where the options say so), or plain
# numbers as a matrix without names.
read_case_data <- function(case, path) {
  if (endsWith(path, ".txt"))
    unname(as.matrix(read.table(path)))
  else if (grepl("--row-names", case$options, fixed = TRUE))
    read.csv(path, row.names = 1, check.names = FALSE)
  else
    read.csv(path, check.names = FALSE)
}

# The program's files of a case: the fixture, or a live run of the
# program in TRELLIN_BUILD, which must then equal the fixture (else the
# fixtures are stale: tools/package-fixtures writes them again).
case_expected <- function(case, path, kind) {
  read <- function(file) read.delim(file, colClasses = "character", check.names = FALSE,
                                    na.strings = NULL)
  live <- NULL
  if (nzchar(Sys.getenv("TRELLIN_BUILD"))) {
    out <- tempfile()
    dir.create(out)
    on.exit(unlink(out, recursive = TRUE))
    options <- strsplit(case$options, " +")[[1]]
    if (!("--responses" %in% options)) options <- c(options, "--coefficients")
    status <- system2(file.path(Sys.getenv("TRELLIN_BUILD"), case$program),
                      c(path, options, "--output-prefix", file.path(out, "run"), "--quiet"))
    stopifnot(status == 0)
    live <- read(Sys.glob(file.path(out, paste0("run*.", kind))))
  }
  if (startsWith(case$data, "@")) return(live)
  stored <- read(fixture(paste0(case$case, ".", kind)))
  if (!is.null(live))
    expect_identical(stored, live, info = "stale fixture: run tools/package-fixtures")
  stored
}

# A table's columns as the program writes them: integers as they are,
# doubles with 17 significant digits.
as_written <- function(d) {
  for (col in names(d))
    if (is.double(d[[col]])) d[[col]] <- sprintf("%.17g", d[[col]])
    else d[[col]] <- as.character(d[[col]])
  d
}
