// The family "Particle..": the particle type, system, particle and emitter
// built-ins and the preset effects' built-ins, registered in that order
// ("color" spellings before "colour" ones); part_system_create_layer,
// part_system_get_layer and part_system_layer only in the layer format.
#pragma once

// The registrar (InitVDLFunctions runs it under "Particle..").
void Function_Particle_Init();
