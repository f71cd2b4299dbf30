export const mark = "OWN-DATA";
