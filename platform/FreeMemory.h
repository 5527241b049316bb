#pragma once

// Hands the pages the allocator holds free back to the system. The C
// library gives back only the end of its heap on its own, so after a large
// backlog has been worked off (the rows read at start-up, a burst, an
// export's copy) the holes it left stay resident until this is called.
// Costs a walk over the free memory: call it after such an event, never
// per report.
void giveBackFreeMemory();
