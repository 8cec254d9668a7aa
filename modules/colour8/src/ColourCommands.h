#pragma once
// Makers of the two eight-colour commands, for the service's command table.
// Threads: any.
namespace corvale {

// A new C8ColorAdjustmentCmd with one reference, as CORVALE::I8ColorAdjustmentCmd*.
void* NewColorAdjustmentCmd();
// A new C8ColorEmphasisCmd with one reference, as CORVALE::I8ColorEmphasisCmd*.
void* NewColorEmphasisCmd();

}  // namespace corvale
