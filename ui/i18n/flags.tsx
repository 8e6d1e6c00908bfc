// The flag drawings, each in a 28 by 20 box (Flag.tsx draws one).

export const BRAZIL = (
  <>
    <rect width="28" height="20" fill="#009b3a" />
    <polygon points="14,2.5 25,10 14,17.5 3,10" fill="#fedf00" />
    <circle cx="14" cy="10" r="4" fill="#002776" />
  </>
);

export const SPAIN = (
  <>
    <rect width="28" height="20" fill="#aa151b" />
    <rect y="5" width="28" height="10" fill="#f1bf00" />
  </>
);

export const UNITED_STATES = (
  <>
    <rect width="28" height="20" fill="#fff" />
    {[0, 5.71, 11.43, 17.14].map((y) => (
      <rect key={y} y={y} width="28" height="2.86" fill="#b22234" />
    ))}
    <rect width="12" height="11.43" fill="#3c3b6e" />
  </>
);
