/* Added to the linker's own script for the module (-T with INSERT): the
   unwind tables that the runtime's helper routines bring along are
   dropped. The module is built without exceptions and without the
   runtime's start-up that would register them, so nothing reads them. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) *(.eh_frame$*) }
}
INSERT BEFORE .eh_frame;
