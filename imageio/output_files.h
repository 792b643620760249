// The files a program run creates, so that a run that fails leaves none of them behind (a cut compressed
// file or a half-written frame would look whole), and the refusal of an output that is one of the run's
// own inputs, made before anything is written.
#ifndef LG_OUTPUT_FILES_H
#define LG_OUTPUT_FILES_H

#include <string>
#include <vector>

// Records a file the run has just created (or truncated: its old contents are gone either way).
void Note_Created_Output(const std::string &name);
// Removes every recorded file; called when the run fails.
void Remove_Created_Outputs();

// Fails naming `output` when it is the same file as one of `inputs` (by device and inode, so another
// spelling of the same path is caught too). Files that do not exist are not the same as any.
void Refuse_Output_Among_Inputs(const std::string &output, const std::vector<std::string> &inputs);

#endif
