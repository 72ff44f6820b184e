\name{trellin_presets}
\alias{trellin_presets}
\title{The presets and the options they set}
\description{
The names \code{\link{trellin}} takes as \code{preset}, each with the
options of the programs it stands for.
}
\usage{
trellin_presets()
}
\value{A data frame: \code{preset} and \code{options}, the programs'
  options the preset sets.}
\examples{
trellin_presets()
}
