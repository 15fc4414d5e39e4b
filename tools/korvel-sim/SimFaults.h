#pragma once
// Faults the simulator injects; counts apply to the next N occurrences, a negative count to
// every occurrence, 0 switches the fault off.

struct SimFaults {
    // Answers nothing at all.
    bool Silent = false;
    // Acknowledgements that are not sent (the reply still is).
    int DropAcks = 0;
    // Acknowledgements that carry a number other than the request's.
    int WrongAcks = 0;
    // Frames sent with a wrong checksum (acknowledgements, replies, error reports).
    int CorruptCrcs = 0;
    // Requests whose reply is sent before their acknowledgement.
    int ReplyBeforeAck = 0;
    // Replies followed at once by an error report (5) about them.
    int ErrorAfterReply = 0;
    // After this many received frames the next one is not answered and the link goes away
    // (signal Disconnected); negative = never. One shot: it is negative again afterwards.
    int DisconnectAfterFrames = -1;
    // Every request is handled this many ms after it arrived (the device's own reaction time).
    int AnswerDelayMs = 0;
    // Requests handled late, by LateAckMs more: their acknowledgement (and reply) arrives
    // while the tool already waits for its next attempt.
    int LateAcks = 0;
    int LateAckMs = 0;
    // Output pacing in the simulator itself: lines are handed out after their wire time at this
    // baud rate (10 bits per byte); 0 = at once.
    int BaudRate = 0;
    // As a device that takes a frame with the number its command came with last time for a
    // resend: it is acknowledged again but not acted on.
    bool IgnoreRepeatedSeq = false;
    // Takes the restart request (52) but never restarts: no start notice follows.
    bool IgnoreRestart = false;
};

// Counts down a fault counter; true when the fault applies to this occurrence.
inline bool TakeFault(int& counter) {
    if (counter == 0)
        return false;
    if (counter > 0)
        --counter;
    return true;
}
