// The look the charts share: the dashed grid and the axis colour, from the theme's properties so that
// both themes recolour them.
export const GRID_PROPS = { strokeDasharray: '3 3', stroke: 'var(--border-color)' } as const;
export const AXIS_STROKE = 'var(--text-secondary)';
