/*
 * Fixed English texts for print failures, warnings and the job title, kept as constexpr char
 * arrays usable both as printf-style formats and as plain reasons. The full lines take their
 * arguments in placeholder order: PrinterStalled, for example, takes a string, two ints and then a
 * string. The reasons are lowercase clauses that read on after a line's final ": %s".
 */
#pragma once

// The print stage's own texts: why a print failed, as the warning line and
// the window say it, and the title of every job.

namespace PrintText {

inline constexpr char JobTitle[] = "Vesk provisional results";
inline constexpr char PrintFailed[] = "Print on printer \"%s\" failed: %s";
inline constexpr char JobNotPrinted[] = "Job %d on printer \"%s\" ended without printing: %s";
inline constexpr char PrinterStalled[] =
    "Printer \"%s\" has not printed for %d minutes: %d jobs waiting (%s)";

// Reasons.
inline constexpr char NoPrinter[] = "no printer is installed";
inline constexpr char UnknownPrinter[] = "no such printer";
inline constexpr char PrinterStopped[] = "printer is stopped";
inline constexpr char NotAccepting[] = "printer is not accepting jobs";
inline constexpr char NoPdf[] = "the sheets could not be made into PDF";
// Unlike the others, this text uses the numbered %1 and %2 places of QString::arg, not printf's.
inline constexpr char PaperTooSmall[] = "the printer's paper is %1 \u00d7 %2 mm: too small for a "
                                        "results sheet";
inline constexpr char NoPrintableArea[] = "the printer's paper has no printable area";
inline constexpr char NotPrinted[] = "the page could not be printed";
inline constexpr char NoScheduler[] = "the print system cannot be reached";
// PrintSystem uses this text both as the reason in its silent answers and as its destructor's
// warning.
inline constexpr char SchedulerSilent[] = "the print system did not answer in time";

// The board's memory on disk.
inline constexpr char BoardFileSetAside[] =
    "The board file \"%s\" was not used (%s): it was set aside as \"%s\"; the board is "
    "printed whole again";
inline constexpr char BoardFileNotWritten[] = "The board file \"%s\" could not be written: %s";
inline constexpr char BoardFileUnreadable[] = "it cannot be read";
inline constexpr char BoardFileDamaged[] = "it is damaged";
inline constexpr char BoardFileForeign[] = "it belongs to another printer or competition";

} // namespace PrintText
